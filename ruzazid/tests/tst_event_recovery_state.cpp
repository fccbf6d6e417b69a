// Event recovery as the operator drives it: a save reaches the disk, the
// next start restores it through a fresh core, a new event or a skipped
// restore archives the saved night before anything can overwrite it, and
// the session's identity and settings.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "operator_state_probe.h"
#include "recovery/event_recovery_paths.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

QJsonObject readDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList archives(const QString& root) {
  return QDir(QDir(root).filePath(QStringLiteral("recovery-archives")))
      .entryList({QStringLiteral("recovery-*")}, QDir::Dirs);
}

}  // namespace

class EventRecoveryStateTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dataRoot_;

  QString mainFile() const { return dataRoot_->filePath(QStringLiteral("event-recovery.json")); }

  void saveNight(const QStringList& singers) {
    OperatorStateProbe state;
    for (const QString& name : singers) QVERIFY(zarn_core_add_singer(state.core(), name.toUtf8().constData()) > 0);
    state.saveEventRecovery();
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Event recovery saved"));
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Recovery"));
  }

  void init() {
    dataRoot_ = std::make_unique<QTemporaryDir>();
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_->path().toUtf8());
    QSettings().clear();
  }

  void manualSaveWritesTheEvent() {
    OperatorStateProbe state;
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Event recovery not saved"));
    zarn_core_add_singer(state.core(), "Ann");
    state.saveEventRecovery();
    QCOMPARE(state.status(), QStringLiteral("Event recovery saved"));
    QVERIFY(state.recoveryAvailable());
    const QJsonObject document = readDocument(mainFile());
    QCOMPARE(document.value(QStringLiteral("schemaVersion")).toInt(), 2);
    QCOMPARE(document.value(QStringLiteral("singers")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Ann"));
    QCOMPARE(document.value(QStringLiteral("sessionName")).toString(), state.sessionDisplayName());
  }

  void nextStartRestoresTheSavedEvent() {
    saveNight({QStringLiteral("Ann"), QStringLiteral("Bo")});
    OperatorStateProbe state;
    QTRY_COMPARE_WITH_TIMEOUT(state.recoveryStatus(), QStringLiteral("Restored 2 singers, 0 queued, 0 history"), 10000);
    QCOMPARE(zarn_core_singer_count(state.core()), 2);
    QVERIFY(!state.recoveryProtected());
  }

  void corruptMainRestoresFromBackup() {
    {
      OperatorStateProbe first;
      zarn_core_add_singer(first.core(), "Ann");
      first.saveEventRecovery();
      first.saveEventRecovery();
    }
    {
      QFile main(mainFile());
      QVERIFY(main.open(QIODevice::WriteOnly));
      main.write("{\"schemaVersion\":2,");
    }
    OperatorStateProbe state;
    QTRY_COMPARE_WITH_TIMEOUT(state.recoveryStatus(), QStringLiteral("Event recovery autosaved"), 10000);
    // The writer repaired the main file from the restored event.
    QCOMPARE(readDocument(mainFile()).value(QStringLiteral("singers")).toArray().size(), 1);
  }

  void bothFilesCorruptStayProtected() {
    for (const char* name : {"event-recovery.json", "event-recovery.backup.json"}) {
      QFile file(dataRoot_->filePath(QLatin1String(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not json");
    }
    OperatorStateProbe state;
    QCOMPARE(state.recoveryStatus(), QStringLiteral("Saved session is corrupt and protected from overwrite"));
    QVERIFY(state.recoveryProtected());
    state.saveEventRecovery();
    QFile main(mainFile());
    QVERIFY(main.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), QByteArray("not json"));
  }

  void startingFreshArchivesTheSavedNight() {
    saveNight({QStringLiteral("Ann")});
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    OperatorStateProbe state;
    QCOMPARE(archives(dataRoot_->path()).size(), 1);
    QVERIFY(!state.recoveryProtected());
  }

  void newEventArchivesAndSavesAnEmptyEvent() {
    OperatorStateProbe state;
    zarn_core_add_singer(state.core(), "Ann");
    state.renameSession(QStringLiteral("  Friday \t night "));
    QCOMPARE(state.sessionCustomName(), QStringLiteral("Friday night"));
    state.confirmSessionReady();
    QVERIFY(state.sessionReadyConfirmed());
    state.startNewEvent();
    QCOMPARE(zarn_core_singer_count(state.core()), 0);
    QVERIFY(state.sessionCustomName().isEmpty());
    QVERIFY(!state.sessionReadyConfirmed());
    QCOMPARE(archives(dataRoot_->path()).size(), 1);
    const QString archived = QDir(dataRoot_->filePath(QStringLiteral("recovery-archives")))
                                 .filePath(archives(dataRoot_->path()).first() + QStringLiteral("/event-recovery.json"));
    QCOMPARE(readDocument(archived).value(QStringLiteral("sessionCustomName")).toString(), QStringLiteral("Friday night"));
    QCOMPARE(readDocument(mainFile()).value(QStringLiteral("singers")).toArray().size(), 0);
  }

  void discardRemovesBothFiles() {
    OperatorStateProbe state;
    zarn_core_add_singer(state.core(), "Ann");
    state.saveEventRecovery();
    state.saveEventRecovery();
    state.discardEventRecovery();
    QCOMPARE(state.status(), QStringLiteral("Event recovery discarded"));
    QVERIFY(!state.recoveryAvailable());
    QVERIFY(!QFile::exists(mainFile()));
    QVERIFY(!QFile::exists(dataRoot_->filePath(QStringLiteral("event-recovery.backup.json"))));
  }

  void sessionSettingsAnnounceOnce() {
    OperatorStateProbe state;
    state.setSaveSessionOnQuit(false);
    QCOMPARE(state.status(), QStringLiteral("Save on quit disabled"));
    state.setStatusText(QString());
    state.setSaveSessionOnQuit(false);
    QVERIFY(state.status().isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("recovery/saveSessionOnQuit")).toBool(), false);
  }

  void sessionNameIsCleaned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addRow("long") << QString(200, QLatin1Char('x')) << QString(160, QLatin1Char('x'));
    QString split = QString(159, QLatin1Char('x'));
    split.append(QChar(0xD83D));
    split.append(QChar(0xDE00));
    QTest::addRow("surrogate at the cut") << split << QString(159, QLatin1Char('x'));
  }

  void sessionNameIsCleaned() {
    QFETCH(QString, name);
    QFETCH(QString, stored);
    OperatorStateProbe state;
    QVERIFY(state.renameSession(name));
    QCOMPARE(state.sessionCustomName(), stored);
    QCOMPARE(state.sessionNameMaximumLength(), 160);
  }
};

QTEST_MAIN(EventRecoveryStateTest)
#include "tst_event_recovery_state.moc"
