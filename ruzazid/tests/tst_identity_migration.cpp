// Moving a user's data and settings from the legacy organisation name:
// one legacy folder copied, verified and published (checked with diff -r
// and sha256sum), its refusals leaving nothing behind, and the whole
// migration run by the program in a private home.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ruzazid_process.h"
#include "startup/legacy_data_root_migration.h"

using zarn::qtquick::migrateLegacyDataRoot;

namespace {

// A failed check in here returns from this helper only. The calling test is marked as failed but
// runs on, so later failures may be mere consequences.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A legacy data folder with hidden files, nested folders and binary content.
void fillLegacyFolder(const QString& root) {
  writeFile(root + "/event-recovery.json", R"({"singers":["Ana","Bo"]})");
  writeFile(root + "/.hidden-settings", "hidden\n");
  // The length 5 is given because the text starts with a zero byte, which would otherwise end it
  // at once. The file holds 70005 bytes, so a copy that stops at a zero byte or after one small
  // block shows up.
  writeFile(root + "/.cache/state/deep.bin", QByteArray(70000, '\x7f') + QByteArray("\0tail", 5));
  writeFile(root + "/profiles/empty.txt", {});
  // Only diff -r can notice that this folder is missing, since the checksum list covers regular
  // files alone.
  QVERIFY(QDir().mkpath(root + "/archives/empty-folder"));
}

// Creates the root folder and `count` files in it, so the tree adds count + 1 entries to its
// parent. Each file holds its own index, which makes swapped contents visible to the checksums.
void fillWithFiles(const QString& root, int count) {
  QVERIFY(QDir().mkpath(root));
  for (int index = 0; index < count; ++index) {
    QFile file(QStringLiteral("%1/f%2").arg(root).arg(index));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(index));
  }
}

// Returns standard output, error output and the exit code joined into one byte string. A silent
// success is exactly "0", while a diff that finds a difference gives its report followed by "1",
// so one comparison covers both.
QByteArray shell(const QString& command) {
  QProcess process;
  process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  process.waitForFinished(120000);
  return process.readAllStandardOutput() + process.readAllStandardError() + QByteArray::number(process.exitCode());
}

// Same tree and same bytes, hidden entries included.
void verifySameTree(const QString& left, const QString& right, const QString& excluded = {}) {
  // The paths and the pattern stand in single quotes because the folder names contain blanks; a
  // name with a single quote in it would break the command.
  const QString exclude = excluded.isEmpty() ? QString() : QStringLiteral("-x '%1' ").arg(excluded);
  QCOMPARE(shell(QStringLiteral("diff -r %1'%2' '%3'").arg(exclude, left, right)), QByteArray("0"));
  // find lists entries in no fixed order, so the names are sorted to make two listings comparable.
  // Zero bytes separate them because names may hold blanks, and -r keeps sha256sum from running
  // when there are no files.
  const QString sums =
      QStringLiteral("cd '%1' && find . -path ./%2 -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum");
  // The find command needs some name to prune, so without an exclusion it gets one that the test
  // trees do not use.
  const QString prune = excluded.isEmpty() ? QStringLiteral("__none__") : excluded;
  // The command changes into the folder first, so the listed names are relative and equal trees
  // give equal text.
  QCOMPARE(shell(sums.arg(right, prune)), shell(sums.arg(left, prune)));
}

// The staging names begin with a dot, so QDir::Hidden is needed to see them. A folder that does
// not exist gives an empty list, which counts as nothing left behind.
QStringList stagingLeftIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral(".tessaly-migration-*")}, QDir::AllEntries | QDir::Hidden);
}

}  // namespace

class IdentityMigrationTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> scratch_;
  // Both organisation folders lie in the same scratch folder and neither exists at first, so a
  // test can also tell whether the migration created the parent of the target.
  QString legacy() const { return scratch_->filePath("Brackwater Labs/Zarn Ruzazid"); }
  QString target() const { return scratch_->filePath("Tessaly Works/Zarn Ruzazid"); }

 private slots:
  // Gives each data row an empty scratch folder; replacing the pointer deletes the one of the row
  // before.
  void init() { scratch_ = std::make_unique<QTemporaryDir>(); }

  void copiesEverythingAndVerifies() {
    fillLegacyFolder(legacy());
    QString error;
    QVERIFY2(migrateLegacyDataRoot(legacy(), target(), &error), qPrintable(error));
    verifySameTree(legacy(), target());
    QVERIFY(stagingLeftIn(scratch_->filePath("Tessaly Works")).isEmpty());
  }

  void entryLimit_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("migrated");
    // Made of the songs folder and 9999 files, which is the largest tree still accepted. One more
    // file gives 10001 entries and a refusal.
    QTest::addRow("10000 entries") << 10000 << true;
    QTest::addRow("10001 entries") << 10001 << false;
  }

  void entryLimit() {
    QFETCH(int, files);
    QFETCH(bool, migrated);
    // One folder counts as an entry itself.
    fillWithFiles(legacy() + "/songs", files - 1);
    QString error;
    QCOMPARE(migrateLegacyDataRoot(legacy(), target(), &error), migrated);
    if (migrated) {
      verifySameTree(legacy(), target());
    } else {
      QCOMPARE(error, QStringLiteral("Legacy data contains links, special files or too many entries."));
      // The refusal must come before anything is published, so not even a partial target may
      // exist.
      QVERIFY(!QFileInfo::exists(target()));
    }
    QVERIFY(stagingLeftIn(scratch_->filePath("Tessaly Works")).isEmpty());
  }

  void refusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addRow("link inside") << "link"
                                 << "Legacy data contains links, special files or too many entries.";
    // Opening a fifo for reading waits for a writer, so an attempt to copy one could hang; it has
    // to be recognised by its type.
    QTest::addRow("fifo inside") << "fifo"
                                 << "Legacy data contains links, special files or too many entries.";
    QTest::addRow("legacy is a link") << "legacy-link"
                                      << "Legacy data root is not a regular directory.";
    QTest::addRow("legacy is a file") << "legacy-file"
                                      << "Legacy data root is not a regular directory.";
    QTest::addRow("target is a link") << "target-link"
                                      << "New data root is a symbolic link.";
    QTest::addRow("target is a file") << "target-file"
                                      << "New data root is not a directory.";
  }

  // Starts from a legacy folder that would migrate without trouble and plants one obstacle, so the
  // refusal can only come from that obstacle.
  void refusals() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    fillLegacyFolder(legacy());
    // Destination of the planted links. It must still be empty at the end, which shows that
    // nothing was written through a link.
    const QString elsewhere = scratch_->filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // Needed before a link or file can be put in the target's place, and it gives the search for
    // staging folders a real folder to read.
    QVERIFY(QDir().mkpath(scratch_->filePath("Tessaly Works")));
    QString legacyFolder = legacy();
    // The link lies one level down, so a check of the top folder alone would miss it.
    if (setup == "link") QVERIFY(QFile::link(elsewhere, legacy() + "/profiles/outside"));
    if (setup == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(legacy() + "/pipe").constData(), 0600), 0);
    if (setup == "legacy-link") {
      // The link leads to a complete legacy folder, so the refusal rests on the root being a link
      // and not on what it holds.
      legacyFolder = scratch_->filePath("legacy-link");
      QVERIFY(QFile::link(legacy(), legacyFolder));
    }
    if (setup == "legacy-file") {
      legacyFolder = scratch_->filePath("legacy-file");
      writeFile(legacyFolder, "x");
    }
    if (setup == "target-link") QVERIFY(QFile::link(elsewhere, target()));
    if (setup == "target-file") writeFile(target(), "x");
    QString error;
    QVERIFY(!migrateLegacyDataRoot(legacyFolder, target(), &error));
    QCOMPARE(error, message);
    // In the target rows the planted link or file exists under that very name, so absence can be
    // asked of the other rows only.
    if (!setup.startsWith("target")) QVERIFY(!QFileInfo::exists(target()));
    QVERIFY(QDir(elsewhere).isEmpty());
    QVERIFY(stagingLeftIn(scratch_->filePath("Tessaly Works")).isEmpty());
  }

  void heldLegacyLockStopsTheMigration() {
    fillLegacyFolder(legacy());
    writeFile(legacy() + "/event-recovery.json.lock", "4242\n");
    {
      // Lives until the end of this block. Its destruction releases the lock, which is what lets
      // the second attempt below succeed.
      ForeignLock lock(legacy() + "/event-recovery.json.lock");
      // Without a lock that is really held, the refusal below would prove nothing.
      QVERIFY(lock.held());
      QString error;
      QVERIFY(!migrateLegacyDataRoot(legacy(), target(), &error));
      QCOMPARE(error, QStringLiteral("Close the legacy application before migrating its data."));
      QVERIFY(!QFileInfo::exists(target()));
    }
    // Released by the legacy program: the lock file itself is never copied.
    QString error;
    QVERIFY2(migrateLegacyDataRoot(legacy(), target(), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(target() + "/event-recovery.json.lock"));
    // The legacy folder still has its lock file, which diff would report as present on one side
    // only, so lock files are left out of the comparison.
    QCOMPARE(shell(QStringLiteral("diff -r -x '*.lock' '%1' '%2'").arg(legacy(), target())), QByteArray("0"));
  }

  void existingTarget_data() {
    QTest::addColumn<bool>("hiddenFile");
    QTest::addRow("empty target is replaced") << false;
    QTest::addRow("target in use is kept") << true;
  }

  // Both rows expect success; what differs is whether the target is filled from the legacy folder
  // or left alone.
  void existingTarget() {
    QFETCH(bool, hiddenFile);
    fillLegacyFolder(legacy());
    QVERIFY(QDir().mkpath(target()));
    // The only entry is hidden. An emptiness check that skips hidden names would take the folder
    // for unused and replace it.
    if (hiddenFile) writeFile(target() + "/.in-use", "mine");
    QString error;
    QVERIFY2(migrateLegacyDataRoot(legacy(), target(), &error), qPrintable(error));
    if (hiddenFile) {
      // The list must hold this one name, so a merge of legacy files into the used folder would
      // fail here as well.
      QCOMPARE(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList{".in-use"});
    } else {
      verifySameTree(legacy(), target());
    }
  }

  // Having nothing to migrate is a success, and not even the parent folder of the target is
  // created.
  void missingLegacyFolderCopiesNothing() {
    QString error;
    QVERIFY(migrateLegacyDataRoot(legacy(), target(), &error));
    QVERIFY(!QFileInfo::exists(target()));
    QVERIFY(!QFileInfo::exists(scratch_->filePath("Tessaly Works")));
  }

  void programMigratesSettingsAndFolders() {
    PrivateHome home;
    const QString legacyData = home.file(".local/share/Brackwater Labs/Zarn Ruzazid");
    const QString legacyConfig = home.file(".config/Brackwater Labs/Zarn Ruzazid");
    fillLegacyFolder(legacyData);
    writeFile(legacyConfig + "/workspace.json", "{}");
    // The legacy file has both keys and the new one only the volume. After the merge the volume
    // stays 75, the newer value, and the language fr_CA is taken over because it was missing.
    home.writeSettings(".config/Brackwater Labs/Zarn Ruzazid.conf",
                       "[application]\nuiLanguage=fr_CA\n[audio]\nvolume=40\n");
    home.writeSettings(".config/Tessaly Works/Zarn Ruzazid.conf", "[audio]\nvolume=75\n");

    const RuzazidRun run = home.run({"--capabilities"});
    QCOMPARE(run.exitCode, 0);
    // The program writes its logs into the new data root during this run, so that folder has no
    // legacy counterpart and is excluded.
    verifySameTree(legacyData, home.dataRoot(), "logs");
    verifySameTree(legacyConfig, home.file(".config/Tessaly Works/Zarn Ruzazid"));
    {
      // Kept in its own block so that this settings object is gone before the program runs again
      // on the same file.
      QSettings current(home.settingsFile(), QSettings::IniFormat);
      QCOMPARE(current.value("audio/volume").toInt(), 75);
      QCOMPARE(current.value("application/uiLanguage").toString(), QStringLiteral("fr_CA"));
      // This mark records the finished migration. The second run below must respect it although
      // the legacy folder has a new file.
      QCOMPARE(current.value("migration/tessalyIdentityV2").toBool(), true);
    }

    // Done once: later legacy changes stay where they are.
    writeFile(legacyData + "/late.txt", "late");
    QCOMPARE(home.run({"--capabilities"}).exitCode, 0);
    QVERIFY(!QFileInfo::exists(home.dataRoot() + "/late.txt"));
  }

  // The switch rewrites an older profile security envelope in the current
  // form, leaves current or unreadable stores as they are, and always names
  // the settings store in force when it succeeds.
  void profileSecurityRewrite_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("expected");  // empty: the file is left as it was
    QTest::addRow("no store") << QByteArray() << 0 << QByteArray();
    // The rewrite raises the schema from v1 to v2 and keeps the other values. It also drops the
    // blanks and sorts the keys, so "schema" moves from first to last place.
    QTest::addRow("older envelope")
        << QByteArray(R"({ "schema": "zarn-profile-security-envelope-v1", "profiles": {"Ana": "c2VjcmV0"}, "salt": "AAEC" })")
        << 0 << QByteArray(R"({"profiles":{"Ana":"c2VjcmV0"},"salt":"AAEC","schema":"zarn-profile-security-envelope-v2"})");
    // The blanks in this text matter: the file is compared byte for byte, so merely writing it out
    // again in compact form would fail.
    QTest::addRow("current envelope") << QByteArray(R"({ "schema": "zarn-profile-security-envelope-v2", "salt": "AA" })")
                                      << 0 << QByteArray();
    // A schema the program does not know is refused with exit code 2 rather than rewritten as if
    // it were an older one.
    QTest::addRow("unknown schema") << QByteArray(R"({"schema": "zarn-profile-security-envelope-v9"})") << 2
                                    << QByteArray();
    QTest::addRow("not JSON") << QByteArray("profiles: Ana, Bo") << 2 << QByteArray();
  }

  void profileSecurityRewrite() {
    QFETCH(QByteArray, stored);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, expected);
    PrivateHome home;
    const QString store = home.dataRoot() + "/profile-security.zarn";
    if (!stored.isEmpty()) writeFile(store, stored);
    const RuzazidRun run = home.run({"--migrate-tessaly-identity"});
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
      QCOMPARE(run.out, "Tessaly identity migration complete: " + home.settingsFile().toUtf8() + "\n");
    } else {
      QCOMPARE(run.err, QByteArray("Profile security migration refused an unreadable envelope.\n"));
    }
    QFile file(store);
    if (stored.isEmpty()) {
      // A run without a store must not create one, and there is then no content left to compare.
      QVERIFY(!file.exists());
      return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected.isEmpty() ? stored : expected);
    // Masking out the owner's read and write bits leaves the group, other and execute bits, and
    // none of those may be set. The user bits are masked too because Qt reports the current user's
    // rights separately.
    if (!expected.isEmpty()) {
      // The profiles' secrets are the owner's alone.
      QCOMPARE(file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                     QFileDevice::WriteUser),
               QFileDevice::Permissions());
    }
    // No temporary file may remain beside the store, after a refusal just as after a rewrite.
    QCOMPARE(QDir(home.dataRoot()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
  }

  void failedMigrationStopsTheStart() {
    PrivateHome home;
    fillLegacyFolder(home.file(".local/share/Brackwater Labs/Zarn Ruzazid"));
    // A link inside the legacy data is enough for a refusal, here met by the whole program instead
    // of the single function.
    QVERIFY(QFile::link(home.path(), home.file(".local/share/Brackwater Labs/Zarn Ruzazid/home")));
    const RuzazidRun run = home.run({"--capabilities"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("Legacy data contains links, special files or too many entries.\n"));
    // The program must stop before it creates the new data root, even for its logs.
    QVERIFY(!QFileInfo::exists(home.dataRoot()));
    // A missing key reads as false, so the failed attempt is not recorded as done.
    QVERIFY(!QSettings(home.settingsFile(), QSettings::IniFormat).value("migration/tessalyIdentityV2").toBool());
  }

  void concurrentMigrationIsRefused() {
    PrivateHome home;
    // The lock file lies in this folder, so the folder has to exist before the lock can be taken.
    QVERIFY(QDir().mkpath(home.configFolder()));
    ForeignLock lock(home.configFolder() + "/Zarn Ruzazid.tessaly-migration.lock");
    QVERIFY(lock.held());
    const RuzazidRun run = home.run({"--capabilities"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("Another identity migration is active.\n"));
  }

  void isolation_data() {
    // The variable under test decides whether the program may still touch the default folders of
    // the private home.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("migrated");
    QTest::addRow("own data root") << "ZARN_UI_SMOKE_DATA_ROOT" << false;
    // Logs would land in the new data root and hide the legacy data on the next start.
    QTest::addRow("portable settings only") << "ZARN_PORTABLE_SETTINGS_PATH" << true;
  }

  void isolation() {
    QFETCH(QString, variable);
    QFETCH(bool, migrated);
    PrivateHome home;
    const QString legacyData = home.file(".local/share/Brackwater Labs/Zarn Ruzazid");
    fillLegacyFolder(legacyData);
    // The same path serves both rows, once as a data root and once as a settings file.
    home.environment().insert(variable, home.file("isolated/zarn.json"));
    QCOMPARE(home.run({"--capabilities"}).exitCode, 0);
    // The copied data and the mark in the settings must agree: both are there after a migration,
    // and neither without one.
    QCOMPARE(QFileInfo::exists(home.dataRoot() + "/event-recovery.json"), migrated);
    QCOMPARE(QSettings(home.settingsFile(), QSettings::IniFormat).value("migration/tessalyIdentityV2").toBool(),
             migrated);
  }
};

QTEST_GUILESS_MAIN(IdentityMigrationTest)
#include "tst_identity_migration.moc"
