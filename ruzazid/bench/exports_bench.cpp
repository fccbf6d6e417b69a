// The song list PDF of a 500,000-song library, whole (snapshot, sort,
// paint, write) in songs a second, with the share its sort takes (aim:
// under 10%); and the statistics rebuild over 100,000 performances in ms.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

#include "bench_application.h"
#include "library/library_pdf_export.h"
#include "state/list_orderings.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "statistics/statistics_summary.h"
#include "zarn/core.h"
#include "zarn/library.h"

using namespace zarn::qtquick;

namespace {

constexpr const char* kWords[] = {"love", "night", "heart", "dance", "fire", "rain", "summer", "dream",
                                  "river", "light", "shadow", "golden", "midnight", "stone", "wild", "blue"};

// The first call fixes the number of songs, and later calls return that same library whatever they
// pass. The state is never deleted and lives until the process ends. The application object is
// made first, before the state.
ZarnQtQuickOperatorState& libraryOf(int songs) {
  benchApplication();
  static auto* state = [songs] {
    auto* made = new ZarnQtQuickOperatorState();
    // Added in an order unlike the sorted one, as folders are scanned.
    for (int i = 0; i < songs; ++i) {
      // 7919 shares no factor with 500,000, so every n from 0 to 499,999 comes up exactly once, in
      // scattered order: i = 63 gives 498,897 and i = 64 gives 6,816. The product passes 3.9
      // billion near the end, beyond a 32-bit int, hence the qint64.
      const int n = static_cast<int>((static_cast<qint64>(i) * 7919) % songs);
      // For n = 6,816 this gives "disc 1/song 6816.mp3", with artist "love Artist 6816" and title
      // "shadow rain 6816". Artist names repeat every 16 x 9,973 = 159,568 songs, so each artist
      // has three or four songs, while the number at the end keeps titles unique.
      const QByteArray path = QStringLiteral("/srv/karaoke/disc %1/song %2.mp3").arg(n / 4000).arg(n).toUtf8();
      const QByteArray artist = QStringLiteral("%1 Artist %2").arg(QLatin1String(kWords[n % 16])).arg(n % 9973).toUtf8();
      const QByteArray title =
          QStringLiteral("%1 %2 %3").arg(QLatin1String(kWords[(n / 16) % 16]), QLatin1String(kWords[n % 7])).arg(n).toUtf8();
      zarn_core_add_song(made->core(), path.constData(), title.constData(), artist.constData(), "mp3");
    }
    return made;
  }();
  return *state;
}

QList<SongListRow> snapshotRows(zarn_core* core) {
  QList<SongListRow> rows;
  zarn_library_snapshot* snapshot = zarn_core_library_snapshot(core);
  const int count = zarn_library_snapshot_count(snapshot);
  rows.reserve(count);
  for (int n = 0; n < count; ++n) {
    rows.append({QString::fromUtf8(zarn_library_snapshot_artist(snapshot, n)).trimmed(),
                 QString::fromUtf8(zarn_library_snapshot_title(snapshot, n)).trimmed(),
                 QString::fromUtf8(zarn_library_snapshot_path(snapshot, n))});
  }
  // fromUtf8 copies the text, so the rows stay valid after the snapshot is freed. The snapshot's
  // strings must not be read past this point.
  zarn_library_snapshot_free(snapshot);
  return rows;
}

void BM_SongListPdf(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  ZarnQtQuickOperatorState& operatorState = libraryOf(songs);
  QTemporaryDir folder;
  LibraryPdfRequest request;
  request.destination.path = folder.filePath(QStringLiteral("songs.pdf"));
  request.twoColumns = true;
  // Needs the application object, which libraryOf has already created above.
  request.fonts = libraryPdfFonts(QGuiApplication::font());
  const QList<SongListRow> unsorted = snapshotRows(operatorState.core());
  double jobSeconds = 0;
  double sortSeconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const QVariantMap result = writeLibraryPdfJob(operatorState.core(), request);
    jobSeconds += timer.nsecsElapsed() / 1e9;
    if (!result.value(QStringLiteral("ok")).toBool()) state.SkipWithError("the export failed");
    state.PauseTiming();
    // The job's own sort, again on a copy of what it sorted.
    QList<SongListRow> rows = unsorted;
    // The assignment only shares the list's storage. Detaching here makes the copy before the
    // timer restarts; otherwise the first write of the sort would make it and count as sorting
    // time.
    rows.detach();
    timer.restart();
    sortSongListRows(rows);
    sortSeconds += timer.nsecsElapsed() / 1e9;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * songs);
  // Both sums are wall-clock seconds over the same passes, so a 20 s job with a 1 s sort gives 5.
  // The check avoids dividing by zero when no pass ran.
  state.counters["sort_percent"] = jobSeconds > 0 ? 100.0 * sortSeconds / jobSeconds : 0;
  state.counters["pdf_MiB"] = QFileInfo(request.destination.path).size() / 1048576.0;
}
// One pass over the whole library is the measurement. Wall-clock time is used so that waiting for
// the disk counts too.
BENCHMARK(BM_SongListPdf)->Arg(500000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_StatisticsRebuild(benchmark::State& state) {
  const int performances = static_cast<int>(state.range(0));
  StatisticsEntryList entries;
  entries.reserve(performances);
  for (int i = 0; i < performances; ++i) {
    // The moduli set how much repeats: 1,500 singers with 66 or 67 entries each, and 60,000
    // distinct artist and title pairs, 40,000 of which occur twice. The last value grows by 30 per
    // entry, so the list is already in ascending order.
    entries.append({QStringLiteral("Singer %1").arg(i % 1500), QStringLiteral("%1 Artist %2").arg(QLatin1String(kWords[i % 16])).arg(i % 3000),
                    QStringLiteral("Title %1").arg(i % 20000), 1767225600.0 + i * 30});
  }
  for (auto _ : state) {
    // What the rebuild job does: the summary, then its compact JSON.
    benchmark::DoNotOptimize(QJsonDocument(buildStatisticsSummary(entries)).toJson(QJsonDocument::Compact));
  }
  state.SetItemsProcessed(state.iterations() * performances);
}
BENCHMARK(BM_StatisticsRebuild)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
