/*
 * Composes the audience screen's lines from queue entries and translates the fixed words around
 * them. Each composer takes the audience language and passes it through tr() to audienceTranslate,
 * which picks the application's translators, the source text or a catalogue held per thread.
 * Titles are stripped of their artist before they enter an up-next text.
 */
#include "audience/audience_presentation_lines.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTranslator>
#include <memory>

namespace zarn::qtquick {

namespace {

constexpr char kContext[] = "ZarnAudiencePresentation";

struct AudienceTranslator {
  std::unique_ptr<QTranslator> translator;
  QString language;
};

AudienceTranslator& audienceTranslator() {
  // Only the GUI thread composes audience texts; one translator per thread
  // keeps any other caller from racing it.
  thread_local AudienceTranslator held;
  if (!held.translator) held.translator = std::make_unique<QTranslator>();
  return held;
}

QString tr(const QString& language, const char* source) { return audienceTranslate(language, kContext, source); }

}  // namespace

QString audienceTranslate(const QString& language, const char* context, const char* source) {
  if (language.isEmpty() || language == QLatin1String("follow")) return QCoreApplication::translate(context, source);
  const QString text = QString::fromUtf8(source);
  if (language == QLatin1String("en")) return text;
  AudienceTranslator& held = audienceTranslator();
  if (held.language != language) {
    // Loading discards the translator's earlier contents, so the name is cleared first and set
    // only on success. After a failed load the next call tries again instead of using an empty
    // translator under the old name.
    held.language.clear();
    if (!held.translator->load(QStringLiteral(":/i18n/zarn_%1.qm").arg(language))) return text;
    held.language = language;
  }
  const QString translated = held.translator->translate(context, source);
  // A text the catalogue does not have comes back empty; the source text stands in.
  return translated.isEmpty() ? text : translated;
}

QString audienceSongTitle(const UpcomingPerformance& entry) {
  // Four or more digits and nothing else mark an artist field that holds a number instead of a
  // name.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{4,}$"));
  const QString t = entry.title.trimmed();
  const QString a = entry.artist.trimmed();
  const bool numericArtist = digits.match(a).hasMatch();
  for (const QString& separator : {QStringLiteral(" - "), QStringLiteral(" -- "), QStringLiteral(" / "),
                                  QStringLiteral(" | ")}) {
    if (numericArtist) {
      const qsizetype p = t.indexOf(separator);
      // With a numeric artist whatever precedes the separator is dropped: artist "0042" and title
      // "Band - Song" give p = 4 and, from position 7, "Song". The bounds demand text on both
      // sides.
      if (p > 0 && p + separator.size() < t.size()) return t.mid(p + separator.size()).trimmed();
    }
    // An empty artist would make the prefix a bare separator.
    if (a.isEmpty()) continue;
    const QString prefix = a + separator;
    if (t.startsWith(prefix, Qt::CaseInsensitive)) return t.mid(prefix.size()).trimmed();
    const QString suffix = separator + a;
    if (t.endsWith(suffix, Qt::CaseInsensitive)) return t.left(t.size() - suffix.size()).trimmed();
  }
  return t;
}

QString shortAudienceSingerName(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = name.split(blanks, Qt::SkipEmptyParts);
  if (parts.size() < 2) return name;
  const QString& last = parts.last();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, last);
  // Cutting at a grapheme boundary keeps a letter together with its combining accents.
  const qsizetype end = graphemes.toNextBoundary();
  return parts.first() + QLatin1Char(' ') + last.left(end > 0 ? end : last.size()).toUpper();
}

QString composeAudienceNowPlayingLine(const QString& title, const QString& performers, const QString& language) {
  if (title.isEmpty()) return tr(language, "Ready for the next singer");
  return performers.isEmpty() ? title : title + QStringLiteral(" - ") + performers;
}

QString composeAudienceUpNextLine(const UpcomingPerformanceList& upcoming, const QString& language) {
  if (upcoming.isEmpty()) return tr(language, "No queued songs");
  const UpcomingPerformance& first = upcoming.first();
  const QString singer = first.singerName.isEmpty() ? tr(language, "Singer") : first.singerName;
  const QString title = first.title.isEmpty() ? tr(language, "Untitled") : audienceSongTitle(first);
  // The two-argument form fills both places in one pass, so a "%2" inside a singer's name stays as
  // it is.
  return tr(language, "Up next: %1 - %2").arg(singer, title);
}

QString composeAudienceUpNextMarquee(const UpcomingPerformanceList& entries, int startSingerId, int count,
                                     const QString& language) {
  // When the start singer is not in the list, the walk begins at the first entry.
  qsizetype start = 0;
  for (qsizetype n = 0; n < entries.size(); ++n) {
    if (entries[n].singerId == startSingerId) {
      start = n;
      break;
    }
  }
  QStringList items;
  QSet<int> taken;
  // One lap round the list, wrapping at the end, with each singer taken once: singers 1, 2, 1, 3
  // with start 2 and count 3 give 2, 1, 3.
  for (qsizetype step = 0; step < entries.size() && items.size() < count; ++step) {
    const UpcomingPerformance& entry = entries[(start + step) % entries.size()];
    if (taken.contains(entry.singerId)) continue;
    taken.insert(entry.singerId);
    const QString item = QStringLiteral("%1: %2").arg(entry.singerName, audienceSongTitle(entry));
    // The first item carries no number because "Up next:" already precedes it; the second starts
    // with "2.".
    items.append(items.isEmpty() ? item : QStringLiteral("%1. %2").arg(items.size() + 1).arg(item));
  }
  if (items.isEmpty()) return tr(language, "Up next: add singers to the queue");
  return tr(language, "Up next: %1").arg(items.join(QStringLiteral(" | ")));
}

QString audienceTickerText(const QString& customText, const QString& upNextMarquee) {
  return customText.isEmpty() ? upNextMarquee : customText + QStringLiteral(" | ") + upNextMarquee;
}

}  // namespace zarn::qtquick
