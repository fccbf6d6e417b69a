// Appearance costs on the interface thread: the appearance publication
// with nothing changed (it runs after every `changed`; aim under 5 us),
// the worst contrast search of the palette refresh (aim under 100 us), the
// preset catalogue with 500 user files beside parsing the same bytes alone
// (aim within 1.5x), and the import of a 32 MiB skin beside `unzip -t` on
// the same file (aim within 2x).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "appearance/classic_skin_archive.h"
#include "appearance/classic_skin_palette.h"
#include "appearance/theme_preset_catalog.h"
#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace {

// Gives the benchmarks public access to steps and fields that the state class keeps for itself and
// its subclasses.
class AppearanceState : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  void publish() { publishAppearanceState(); }
  // Black and white backgrounds together: no text colour reaches its
  // target, so every role walks all 200 candidates.
  void makeContrastUnreachable() {
    // Sets the fields only; the search itself runs when refresh() is called.
    skinPreset_ = QStringLiteral("custom");
    customSkinColors_ = {{QStringLiteral("canvas"), QStringLiteral("#000000")},
                         {QStringLiteral("surface"), QStringLiteral("#FFFFFF")},
                         {QStringLiteral("raised"), QStringLiteral("#777777")},
                         {QStringLiteral("selectionSurface"), QStringLiteral("#444444")}};
  }
  void refresh() { refreshEffectiveSkinColors(); }
};

// Built on the first call, after the application, and shared by the benchmarks that use it. What
// one of them changes therefore stays for those that run later, such as the custom colours of the
// contrast search.
AppearanceState& state() {
  benchApplication();
  static auto instance = std::make_unique<AppearanceState>();
  return *instance;
}

void BM_PublishAppearanceUnchanged(benchmark::State& run) {
  AppearanceState& s = state();
  // Publishes once before the timing starts, so any change still pending is not counted in the
  // loop.
  s.publish();
  for (auto _ : run) s.publish();
}
BENCHMARK(BM_PublishAppearanceUnchanged)->Unit(benchmark::kMicrosecond);

void BM_RefreshWorstContrastSearch(benchmark::State& run) {
  AppearanceState& s = state();
  // The colours are set once outside the loop, so only the refresh is timed.
  s.makeContrastUnreachable();
  for (auto _ : run) s.refresh();
}
BENCHMARK(BM_RefreshWorstContrastSearch)->Unit(benchmark::kMicrosecond);

// ---- Catalogue ----

QTemporaryDir& userThemes() {
  // Both statics are set up on the first call only. The two catalogue benchmarks thus read the
  // same 500 files, and the folder is removed when the program ends.
  static QTemporaryDir folder;
  static bool written = [] {
    QFile source(QStringLiteral(":/themes/presets.json"));
    source.open(QIODevice::ReadOnly);
    const QJsonObject presets = QJsonDocument::fromJson(source.readAll()).object();
    QDir().mkpath(folder.filePath(QStringLiteral("themes")));
    for (int i = 0; i < 500; ++i) {
      // Each file is a copy of the built-in "ocean" preset with only its id replaced, "user0" to
      // "user499", so no two user files share an id.
      QJsonObject preset = presets.value(QStringLiteral("ocean")).toObject();
      preset.insert(QStringLiteral("id"), QStringLiteral("user%1").arg(i));
      QFile out(folder.filePath(QStringLiteral("themes/user%1.json").arg(i)));
      out.open(QIODevice::WriteOnly);
      out.write(QJsonDocument(preset).toJson());
    }
    return true;
  }();
  Q_UNUSED(written);
  return folder;
}

// Reads and parses the resource again on each call. Both catalogue benchmarks call it inside the
// timed loop, so this cost is on both sides of the comparison.
QJsonObject builtInPresets() {
  QFile source(QStringLiteral(":/themes/presets.json"));
  source.open(QIODevice::ReadOnly);
  return QJsonDocument::fromJson(source.readAll()).object();
}

void BM_CatalogueWith500UserFiles(benchmark::State& run) {
  benchApplication();
  const QString folder = userThemes().path();
  for (auto _ : run) {
    // Takes the parent folder, while the files lie in its "themes" subfolder; the reference loop
    // below spells out that subfolder itself.
    const QJsonObject merged = zarn::qtquick::mergeUserThemePresets(builtInPresets(), {folder});
    benchmark::DoNotOptimize(merged.size());
  }
}
BENCHMARK(BM_CatalogueWith500UserFiles)->Unit(benchmark::kMillisecond);

void BM_ParseTheSameBytesAlone(benchmark::State& run) {
  benchApplication();
  const QString folder = userThemes().path();
  for (auto _ : run) {
    // The member counts are added up so that each parse has a result that is used.
    qsizetype members = builtInPresets().size();
    for (int i = 0; i < 500; ++i) {
      QFile file(folder + QStringLiteral("/themes/user%1.json").arg(i));
      file.open(QIODevice::ReadOnly);
      members += QJsonDocument::fromJson(file.readAll()).object().size();
    }
    benchmark::DoNotOptimize(members);
  }
}
BENCHMARK(BM_ParseTheSameBytesAlone)->Unit(benchmark::kMillisecond);

// ---- Skin import ----

// Four incompressible members of 7.9 MiB, deflated by Info-ZIP: an archive
// just under 32 MiB.
QString bigSkin() {
  static QTemporaryDir folder;
  static QString archive = [] {
    // An empty name tells the callers that no archive could be built, and they skip their run.
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) return QString();
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-1"), QStringLiteral("skin.wsz")};
    for (const char* name : {"main.bmp", "pledit.bmp", "eqmain.bmp", "titlebar.bmp"}) {
      QByteArray bytes(7900 * 1024, Qt::Uninitialized);
      // The seed is fixed, so every run packs the same data. It restarts for each member, which
      // makes all four alike, but zip deflates members separately and gains nothing from that.
      QRandomGenerator generator(42);
      // 7900 * 1024 is 8,089,600 bytes, a multiple of four, so the 2,022,400 words cover the whole
      // uninitialised array. Four such members make 32,358,400 bytes, below the 33,554,432 of 32
      // MiB.
      generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
      QFile out(folder.filePath(QLatin1String(name)));
      out.open(QIODevice::WriteOnly);
      out.write(bytes);
      arguments << QLatin1String(name);
    }
    QFile pledit(folder.filePath(QStringLiteral("pledit.txt")));
    pledit.open(QIODevice::WriteOnly);
    pledit.write("[Text]\nNormal=#00FF00\nNormalBG=#000000\n");
    // Unlike the files in the loop, which close as they leave scope, this one is still in scope
    // while zip runs. Without the close its text could still sit in the buffer and be missing from
    // the archive.
    pledit.close();
    arguments << QStringLiteral("pledit.txt");
    QProcess zip;
    // Running inside the folder lets the arguments be bare names, so the members are stored
    // without a folder part.
    zip.setWorkingDirectory(folder.path());
    zip.start(QStringLiteral("zip"), arguments);
    // Allows two minutes in place of the default 30 seconds.
    zip.waitForFinished(120000);
    return folder.filePath(QStringLiteral("skin.wsz"));
  }();
  return archive;
}

void BM_ImportSkin32MiB(benchmark::State& run) {
  benchApplication();
  const QString archive = bigSkin();
  if (archive.isEmpty()) {
    run.SkipWithError("zip is not installed");
    return;
  }
  for (auto _ : run) {
    QString error;
    const zarn::qtquick::ClassicSkinFiles files = zarn::qtquick::readClassicSkinArchive(archive, error);
    // The palette is derived inside the loop, so its cost is part of the import time.
    benchmark::DoNotOptimize(zarn::qtquick::classicSkinPalette(files));
    // Five files are the four bitmaps plus pledit.txt; any other count means the import did not
    // take the whole archive.
    if (!error.isEmpty() || files.size() != 5) run.SkipWithError("the archive was refused");
  }
  run.counters["bytes"] = static_cast<double>(QFileInfo(archive).size());
}
BENCHMARK(BM_ImportSkin32MiB)->Unit(benchmark::kMillisecond);

void BM_UnzipTestSameFile(benchmark::State& run) {
  const QString archive = bigSkin();
  if (archive.isEmpty()) {
    run.SkipWithError("zip is not installed");
    return;
  }
  for (auto _ : run) {
    QProcess unzip;
    // The test mode unpacks each member and checks its CRC without writing files. Starting the
    // process is part of the measured time.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive});
    unzip.waitForFinished(120000);
    if (unzip.exitCode() != 0) run.SkipWithError("unzip -t failed");
  }
}
BENCHMARK(BM_UnzipTestSameFile)->Unit(benchmark::kMillisecond);

}  // namespace
