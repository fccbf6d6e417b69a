// The audience presentation at a large night: the ticker's up-next text at
// 200 singers and 1,000 queued songs beside a plain walk of the same core
// queue (aim: within 3x); the presentation tick with 128 ad slots (aim:
// under 1 ms), its upcoming-ad rows at a 10 s interval, where every one of
// the 8,640 intervals of the next day is looked at, beside a direct loop of
// the core's slot choice over the same entries (aim: within 2x).
#include <benchmark/benchmark.h>

#include <QTimeZone>
#include <memory>

#include "audience/scheduled_ad_rotation.h"
#include "bench_application.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"
#include "zarn/setting_limits.h"

using namespace zarn::qtquick;

namespace {

constexpr int kSongs = 500;
constexpr int kIntervalSeconds = 10;

class PresentationState : public ZarnQtQuickOperatorState {
 public:
  bool fill(int singers, int entries) {
    for (int n = 0; n < kSongs; ++n) {
      const QByteArray path = "/media/karaoke/" + QByteArray::number(n) + ".mp3";
      const QByteArray title = "Title " + QByteArray::number(n);
      if (zarn_core_add_song(core(), path.constData(), title.constData(), "Artist", "MP3") <= 0) return false;
    }
    for (int n = 0; n < singers; ++n) {
      const int id = zarn_core_add_singer(core(), ("Singer " + QByteArray::number(n)).constData());
      if (id <= 0) return false;
      if (n % 9 == 0) singerStates_.insert(id, QStringLiteral("Away"));
    }
    for (int n = 0; n < entries; ++n) {
      if (zarn_core_enqueue_for_singer(core(), n % kSongs + 1, n % singers + 1) <= 0) return false;
    }
    audienceMarqueeSingerCount_ = zarn_clamp_marquee_singer_count(1000);  // the most the ticker names
    return static_cast<int>(zarn_core_queue_count(core())) == entries;
  }
  QString marquee() const { return composeAudienceMarqueeText(); }
  // The same queue read the plainest way: every entry's singer, title and artist.
  qsizetype plainWalk() const {
    qsizetype characters = 0;
    const int queued = static_cast<int>(zarn_core_queue_count(core()));
    for (int n = 0; n < queued; ++n) {
      characters += zarn_core_queue_entry_singer_id(core(), n);
      characters += QString::fromUtf8(zarn_core_queue_entry_title(core(), n)).size();
      characters += QString::fromUtf8(zarn_core_queue_entry_artist(core(), n)).size();
    }
    return characters;
  }

  void setAds(const ScheduledAudienceAdList& ads) { scheduledAds_ = ads; }
  void setClock(std::function<QDateTime()> clock) { audienceClock_ = std::move(clock); }
  void tick() { updateScheduledAudienceAds(); }
  void forgetUpcoming() { nextAudienceAdRecomputationMs_ = 0; }
};

std::unique_ptr<PresentationState> filledState(benchmark::State& state) {
  benchApplication();
  auto operatorState = std::make_unique<PresentationState>();
  if (operatorState->fill(200, 1000)) return operatorState;
  state.SkipWithError("could not fill the night");
  return nullptr;
}

// 128 short ads that run only on Mondays: seen from a Wednesday, no interval
// of the next day has one, so the upcoming rows look at all 8,640.
ScheduledAudienceAdList mondayAds() {
  ScheduledAudienceAdList ads;
  for (int n = 0; n < 128; ++n) {
    ScheduledAudienceAd ad;
    ad.id = QStringLiteral("ad-%1").arg(n);
    ad.title = QStringLiteral("Ad %1").arg(n);
    ad.text = QStringLiteral("Two for one until %1:00").arg(n % 24);
    ad.startTime = QStringLiteral("18:00");
    ad.endTime = QStringLiteral("02:00");
    ad.daysOfWeek = {1};
    ad.durationSeconds = 5;
    ads.append(ad);
  }
  return ads;
}

const QDateTime kWednesdayEvening(QDate(2026, 12, 23), QTime(20, 0), QTimeZone::utc());

void BM_AudienceMarqueeText(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->marquee());
}
BENCHMARK(BM_AudienceMarqueeText)->Unit(benchmark::kMicrosecond);

void BM_AudienceMarqueeQueueWalkReference(benchmark::State& state) {
  auto operatorState = filledState(state);
  if (!operatorState) return;
  for (auto _ : state) benchmark::DoNotOptimize(operatorState->plainWalk());
}
BENCHMARK(BM_AudienceMarqueeQueueWalkReference)->Unit(benchmark::kMicrosecond);

// One second of the presentation tick; the upcoming rows are recomputed
// once a minute, so this is the ordinary tick.
void BM_PresentationTick(benchmark::State& state) {
  benchApplication();
  PresentationState operatorState;
  operatorState.setAds(mondayAds());
  QDateTime now = kWednesdayEvening;
  operatorState.setClock([&now] { return now; });
  operatorState.tick();
  for (auto _ : state) {
    now = now.addSecs(1);
    operatorState.tick();
  }
}
BENCHMARK(BM_PresentationTick)->Unit(benchmark::kMicrosecond);

// The tick of the minute, with its upcoming rows.
void BM_PresentationTickWithUpcomingRows(benchmark::State& state) {
  benchApplication();
  PresentationState operatorState;
  operatorState.setAds(mondayAds());
  QDateTime now = kWednesdayEvening;
  operatorState.setClock([&now] { return now; });
  for (auto _ : state) {
    now = now.addSecs(1);
    operatorState.forgetUpcoming();
    operatorState.tick();
  }
}
BENCHMARK(BM_PresentationTickWithUpcomingRows)->Unit(benchmark::kMillisecond);

void BM_UpcomingAdRows(benchmark::State& state) {
  benchApplication();
  const ScheduledAudienceAdList ads = mondayAds();
  for (auto _ : state) {
    const QVariantList rows = upcomingScheduledAudienceAdRows(ads, kIntervalSeconds, 20, kWednesdayEvening);
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_UpcomingAdRows)->Unit(benchmark::kMillisecond);

void BM_UpcomingAdRowsDirectLoopReference(benchmark::State& state) {
  const ScheduledAudienceAdList ads = mondayAds();
  QList<AdSlotWindow> entries;
  for (const ScheduledAudienceAd& ad : ads) entries.append(adScheduleEntry(ad));
  const qint64 start = kWednesdayEvening.toMSecsSinceEpoch();
  for (auto _ : state) {
    int found = 0;
    for (qint64 at = start; at < start + 86400000; at += kIntervalSeconds * 1000) {
      const qint64 day = at / 86400000;
      const auto timeOfDay = static_cast<uint32_t>(at % 86400000);
      const auto weekday = static_cast<uint32_t>((day + 3) % 7 + 1);  // 1970-01-01 was a Thursday
      if (zarn_lib_ad_slot_for_time(entries.constData(), static_cast<uint64_t>(entries.size()), at, timeOfDay, weekday,
                                    kIntervalSeconds, 20, true, false) >= 0)
        ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_UpcomingAdRowsDirectLoopReference)->Unit(benchmark::kMillisecond);

}  // namespace
