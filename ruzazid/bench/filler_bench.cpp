// Background-music reducers at a full playlist of 10,000 tracks. Beside
// them the references: 10,000 lookups in the consumed hash set (the next
// track search), and one deep copy plus one hash-set build of the list
// (the list edits, shuffle, unshuffle and remap).
#include <benchmark/benchmark.h>

#include <QSet>
#include <QStringList>
#include <QVariantList>

#include "music/filler_playlists.h"
#include "music/filler_settings.h"
#include "music/filler_track_choice.h"
#include "music/filler_transitions.h"
#include "music/filler_transport.h"

using namespace zarn::qtquick;

namespace {

constexpr int trackCount = 10000;

// Twelve tracks share an album and 120 an artist; albums are numbered across the whole list. Track
// 5000 becomes "Artist 41/Album 416/05000 - Track title number 05000.mp3". The number is padded to
// five digits, and the single last argument fills both places where %4 stands.
QStringList makeTracks(int count, const QString& root = QStringLiteral("/home/dj/Music")) {
  QStringList tracks;
  tracks.reserve(count);
  for (int i = 0; i < count; ++i) {
    tracks.append(QStringLiteral("%1/Artist %2/Album %3/%4 - Track title number %4.mp3")
                      .arg(root)
                      .arg(i / 120)
                      .arg(i / 12)
                      .arg(i, 5, 10, QLatin1Char('0')));
  }
  return tracks;
}

// One list for all benchmarks, built on first use. Callers get a const reference, so one benchmark
// cannot alter the input of the next.
const QStringList& tracks() {
  static const QStringList list = makeTracks(trackCount);
  return list;
}

// Every track but the one just before position 0: the search walks all of them.
const FillerConsumedSet& allButLastConsumed() {
  // The paths are distinct, so the set holds 9,999 entries and only the last track, at 9999, is
  // missing from it.
  static const FillerConsumedSet set = [] {
    FillerConsumedSet consumed(tracks().cbegin(), tracks().cend());
    consumed.remove(tracks().constLast());
    return consumed;
  }();
  return set;
}

// ---- references ----

void BM_Reference_TenThousandHashLookups(benchmark::State& state) {
  const QStringList& list = tracks();
  const FillerConsumedSet& consumed = allButLastConsumed();
  for (auto _ : state) {
    // Adding up the hits gives the loop a result to hand to DoNotOptimize, so the lookups cannot
    // be dropped. The sum is 9,999: every path is found except the last.
    int found = 0;
    for (const QString& path : list) found += consumed.contains(path) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_Reference_TenThousandHashLookups);

void BM_Reference_CopyAndHashSet(benchmark::State& state) {
  const QStringList& list = tracks();
  for (auto _ : state) {
    QStringList copy = list;
    // Copying a QStringList only shares it until a write. Detaching forces the 10,000-entry copy,
    // though the characters of each string remain shared with the original.
    copy.detach();
    QSet<QString> set(copy.cbegin(), copy.cend());
    benchmark::DoNotOptimize(copy);
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_Reference_CopyAndHashSet);

// ---- single plans, under 1 us each ----

void BM_SettingPlan_Volume(benchmark::State& state) {
  double value = 0.3;
  for (auto _ : state) {
    // Steps the requested volume by 0.01 and returns to 0.3 once it has passed 0.5, so the
    // argument changes from call to call and falls on both sides of the fixed 0.45.
    value = value > 0.5 ? 0.3 : value + 0.01;
    benchmark::DoNotOptimize(planFillerVolume(0.45, value));
  }
}
BENCHMARK(BM_SettingPlan_Volume);

void BM_SettingPlan_Mode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(planFillerMode(QStringLiteral("Between Singers"), "manual"));
}
BENCHMARK(BM_SettingPlan_Mode);

void BM_TransportPlan_Load(benchmark::State& state) {
  const QStringList& list = tracks();
  for (auto _ : state) benchmark::DoNotOptimize(planFillerDeckLoad(5000, trackCount, "playing", list.at(5000), true));
}
BENCHMARK(BM_TransportPlan_Load);

void BM_TransportPlan_PlayPause(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(planFillerDeckPlayPause(trackCount, 5000, "playing", 2.0, false));
}
BENCHMARK(BM_TransportPlan_PlayPause);

void BM_TransportPlan_Finish(benchmark::State& state) {
  // The two tracks right after position 5000 are marked consumed, so a forward search from there
  // finds its first free track at 5003 and not at the immediate neighbour. The set is built once,
  // outside the loop.
  const FillerConsumedSet consumed{tracks().at(5001), tracks().at(5002)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        planFillerDeckFinish(tracks(), consumed, consumed, false, true, true, "paused", "playing", 4000, 5000));
  }
}
BENCHMARK(BM_TransportPlan_Finish);

void BM_TransitionPlan_Automatic(benchmark::State& state) {
  // Only track 5001 is consumed, so the first free track after position 5000 is 5002.
  const FillerConsumedSet consumed{tracks().at(5001)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        planFillerAutoTransition(tracks(), consumed, consumed, true, "playing", "paused", 5000, -1, 2.0));
  }
}
BENCHMARK(BM_TransitionPlan_Automatic);

void BM_TransitionPlan_Autoplay(benchmark::State& state) {
  const FillerConsumedSet consumed{tracks().at(1)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        planFillerAutoplayToggle(tracks(), 0, consumed, "manual", "idle", "paused", true, 7000));
  }
}
BENCHMARK(BM_TransitionPlan_Autoplay);

void BM_ProgressPlan(benchmark::State& state) {
  double position = 0;
  for (auto _ : state) {
    // Climbs in steps of 100 and starts again from 0 after 200,100. Nearly all calls therefore lie
    // within the length of 200,000, and one call in each round lies just beyond it.
    position = position > 200000 ? 0 : position + 100;
    benchmark::DoNotOptimize(planFillerDeckProgress(position, 200000, true, true, "between", 2.0, false, "playing"));
  }
}
BENCHMARK(BM_ProgressPlan);

// ---- next track, within 2x of 10,000 lookups ----

void BM_NextTrack_9999Consumed(benchmark::State& state) {
  const FillerConsumedSet& consumed = allButLastConsumed();
  // Uses the same list and set as the lookup reference, so the ratio of the two times shows what
  // the search adds to its hash lookups.
  for (auto _ : state) benchmark::DoNotOptimize(nextUnconsumedFillerTrack(tracks(), consumed, 0));
}
BENCHMARK(BM_NextTrack_9999Consumed);

// ---- list edits, within 3x of one copy plus one hash-set build ----

void BM_ListEdit_AddAt9999(benchmark::State& state) {
  // The list lacks exactly the path being added, so the path is new and the result can reach the
  // full 10,000. Taking the shortened copy here keeps it out of the time.
  const QStringList list = tracks().mid(0, trackCount - 1);
  const QString path = tracks().constLast();
  for (auto _ : state) benchmark::DoNotOptimize(planFillerTrackAdd(path, list, 10, true));
}
BENCHMARK(BM_ListEdit_AddAt9999);

void BM_ListEdit_Move(benchmark::State& state) {
  // 9000 - 8000 = 1000, so both ends of the move are also the two positions passed last. Only
  // numbers go in, no track list, so no copy of the list is part of this time.
  for (auto _ : state) benchmark::DoNotOptimize(planFillerTrackMove(9000, -8000, trackCount, 1000, 9000));
}
BENCHMARK(BM_ListEdit_Move);

void BM_ListEdit_RemoveAll(benchmark::State& state) {
  QVariantList positions;
  // 7919 shares no factor with 10,000, so every position appears once but out of order: 0, 7919,
  // 5838, 3757 and so on. The largest product, about 79 million, fits an int.
  for (int i = 0; i < trackCount; ++i) positions.append((i * 7919) % trackCount);
  for (auto _ : state) benchmark::DoNotOptimize(planFillerTrackRemoval(positions, trackCount, 17, 9000));
}
BENCHMARK(BM_ListEdit_RemoveAll);

void BM_ListEdit_FolderAppend10000(benchmark::State& state) {
  const QStringList& scanned = tracks();
  // The existing list is empty, so none of the 10,000 scanned paths is already present and all of
  // them are new.
  for (auto _ : state) benchmark::DoNotOptimize(planFillerTracksAppend(scanned, {}, -1, true));
}
BENCHMARK(BM_ListEdit_FolderAppend10000);

void BM_ListEdit_FolderAppendHalfPresent(benchmark::State& state) {
  // The first 5,000 scanned paths are already in the list and the other 5,000 are not, so
  // duplicates and new tracks are weighed equally.
  const QStringList present = tracks().mid(0, trackCount / 2);
  const QStringList& scanned = tracks();
  for (auto _ : state) benchmark::DoNotOptimize(planFillerTracksAppend(scanned, present, 0, false));
}
BENCHMARK(BM_ListEdit_FolderAppendHalfPresent);

void BM_ListEdit_Shuffle(benchmark::State& state) {
  // Made once before the loop, so creating the random source is not counted, only its use by the
  // shuffle.
  const FillerRandomSource random = systemFillerRandomSource();
  for (auto _ : state) benchmark::DoNotOptimize(shuffleFillerTracks(tracks(), 100, 9000, random));
}
BENCHMARK(BM_ListEdit_Shuffle);

void BM_ListEdit_Unshuffle(benchmark::State& state) {
  // Shuffled once, outside the time. Every pass restores the same shuffled list against the
  // original order, so passes within a run are comparable.
  const QStringList shuffled = shuffleFillerTracks(tracks(), -1, -1, systemFillerRandomSource()).tracks;
  for (auto _ : state) benchmark::DoNotOptimize(restoreUnshuffledFillerOrder(shuffled, tracks(), 100, 9000));
}
BENCHMARK(BM_ListEdit_Unshuffle);

void BM_ListEdit_Remap(benchmark::State& state) {
  // The shuffled list holds the same paths in another order, so the tracks at 100 and 9000 still
  // exist in it and have to be found at their new places.
  const QStringList shuffled = shuffleFillerTracks(tracks(), -1, -1, systemFillerRandomSource()).tracks;
  for (auto _ : state) benchmark::DoNotOptimize(remapFillerDeckIndexes(tracks(), shuffled, 100, 9000));
}
BENCHMARK(BM_ListEdit_Remap);

}  // namespace
