#include "settings/event_singer_states.h"

#include <QVariantMap>

#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

const QString kKey = QStringLiteral("event/singerStates");

bool isStateWord(const QString& text) {
  return text == QLatin1String("Ready") || text == QLatin1String("Away") || text == QLatin1String("Skipped");
}

}  // namespace

QMap<int, QString> readEventSingerStates(const QSettings& store) {
  QMap<int, QString> states;
  const QVariantMap stored = storedMap(store, kKey, {});
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    bool parsed = false;
    const int id = it.key().toInt(&parsed, 10);
    const QString state = it.value().toString();
    if (parsed && id > 0 && isStateWord(state)) states.insert(id, state);
  }
  return states;
}

void writeEventSingerStates(QSettings& store, const QMap<int, QString>& states) {
  // Every save writes the states, and a night holds thousands: when they
  // and the stored value are what the last write left (both still shared
  // with it), the stored form need not be built and compared again.
  struct Written {
    QMap<int, QString> states;
    QString file;
    QVariant stored;
  };
  static Written last;
  if (!last.file.isEmpty() && last.file == store.fileName() && last.states == states &&
      store.value(kKey) == last.stored)
    return;
  QVariantMap stored;
  for (auto it = states.cbegin(); it != states.cend(); ++it) stored.insert(QString::number(it.key()), it.value());
  writeSettingIfChanged(store, kKey, stored);
  last = {states, store.fileName(), store.value(kKey)};
}

}  // namespace zarn::qtquick
