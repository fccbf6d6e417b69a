/*
 * Turns a list of timed lyric cues into display rows for the current source time, with the word
 * being sung underlined. setCues converts the cues, fills in missing ends and builds a tree of
 * latest end times, and rebuildRows uses that tree to find the cues that are active. Rows are
 * replaced only when their keys differ from the last set or the dirty flag is on, so frequent time
 * updates stay cheap. The binary search for started cues relies on cues arriving in ascending
 * order of start.
 */
#include "zarn_lyric_projection.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks a missing end. Any finite time is below it, so such a cue or word stays active once it has
// started.
constexpr double kOpen = std::numeric_limits<double>::infinity();

}  // namespace

ZarnLyricProjection::ZarnLyricProjection(QObject* parent) : QObject(parent) {}

ZarnLyricProjection::~ZarnLyricProjection() = default;

QString ZarnLyricProjection::richLyricLine(const QString& text) {
  // Escaping comes first, because the other order would turn the inserted line breaks into visible
  // text.
  QString rich = text.toHtmlEscaped();
  rich.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return rich;
}

void ZarnLyricProjection::setCues(const QVariantList& cues) {
  // Lists that share their storage are recognised by pointer, which avoids comparing them element
  // by element.
  if (cues.size() == cues_.size() && (cues.constData() == cues_.constData() || cues == cues_)) return;
  cues_ = cues;
  projected_.clear();
  voiceNames_.clear();
  projected_.reserve(static_cast<size_t>(cues_.size()));
  // Remembers which ends were given, since the backward pass below may fill in only the others.
  std::vector<bool> explicitEnd;
  explicitEnd.reserve(projected_.capacity());
  // The const view keeps the loop from detaching the list, which may share its data with the
  // caller.
  for (const QVariant& element : std::as_const(cues_)) {
    const QVariantMap map = element.toMap();
    LyricCue cue;
    cue.text = map.value(QStringLiteral("text")).toString();
    cue.voice = map.value(QStringLiteral("voice")).toString();
    cue.start = map.value(QStringLiteral("startMs")).toDouble();
    const bool hasEnd = map.value(QStringLiteral("hasEnd")).toBool();
    cue.end = hasEnd ? map.value(QStringLiteral("endMs")).toDouble() : kOpen;
    explicitEnd.push_back(hasEnd);
    if (!cue.voice.isEmpty() && !voiceNames_.contains(cue.voice)) voiceNames_.append(cue.voice);
    const QVariantList words = map.value(QStringLiteral("words")).toList();
    cue.words.reserve(static_cast<size_t>(words.size()));
    // Running position in the joined word texts, used where a word has no display range. Words of
    // 3 and 2 characters get 0 to 3 and 3 to 5.
    int offset = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
      const QVariantMap word = words.at(i).toMap();
      const int length = static_cast<int>(word.value(QStringLiteral("text")).toString().size());
      LyricWord projected;
      projected.start = word.value(QStringLiteral("startMs")).toDouble();
      if (word.value(QStringLiteral("hasEnd")).toBool()) {
        projected.end = word.value(QStringLiteral("endMs")).toDouble();
      } else if (i + 1 < words.size()) {
        // A word without an end lasts until the next word starts, and the last one stays open.
        projected.end = words.at(i + 1).toMap().value(QStringLiteral("startMs")).toDouble();
      } else {
        projected.end = kOpen;
      }
      const auto start = word.constFind(QStringLiteral("displayStart"));
      projected.displayStart = start != word.constEnd() ? start->toInt() : offset;
      const auto end = word.constFind(QStringLiteral("displayEnd"));
      projected.displayEnd = end != word.constEnd() ? end->toInt() : offset + length;
      offset += length;
      cue.words.push_back(projected);
    }
    projected_.push_back(std::move(cue));
  }
  // A cue without an end lasts until the next cue of its voice that starts later.
  struct VoiceEntry {
    double start;
    // The first later start in the same voice, kept so that cues starting together can pass it on
    // to one another.
    double nextStart;
  };
  QHash<QString, VoiceEntry> voices;
  // Runs backwards so that the following cue of the voice is already known. With starts 1000, 1000
  // and 3000 in one voice, the last stays open, the second ends at 3000, and the first sees an
  // equal start and takes over 3000 too, instead of ending the moment it begins.
  for (size_t k = projected_.size(); k-- > 0;) {
    LyricCue& cue = projected_[k];
    double bound = kOpen;
    const auto entry = voices.constFind(cue.voice);
    if (entry != voices.constEnd()) bound = entry->start == cue.start ? entry->nextStart : entry->start;
    if (!explicitEnd[k]) cue.end = bound;
    voices.insert(cue.voice, VoiceEntry{cue.start, bound});
  }
  const int count = static_cast<int>(projected_.size());
  // Nodes are numbered from 1 with children at 2n and 2n + 1, and four slots per cue are enough
  // for that layout.
  endTree_.assign(static_cast<size_t>(4 * count + 4), -kOpen);
  if (count > 0) buildTree(1, 0, count);
  // The new cues may give the same keys as the old ones while their text differs, so the key
  // comparison must be bypassed.
  dirty_ = true;
  emit cuesChanged();
  rebuildRows();
}

// Stores for each node the latest end within cues lo up to but not including hi. The range must
// not be empty, so the caller checks the count first.
double ZarnLyricProjection::buildTree(int node, int lo, int hi) {
  double value;
  if (hi - lo == 1) {
    value = projected_[static_cast<size_t>(lo)].end;
  } else {
    const int mid = lo + (hi - lo) / 2;
    const double right = buildTree(2 * node + 1, mid, hi);
    const double left = buildTree(2 * node, lo, mid);
    value = right > left ? right : left;
  }
  endTree_[static_cast<size_t>(node)] = value;
  return value;
}

void ZarnLyricProjection::collect(int node, int lo, int hi, int limit, std::vector<int>& active) {
  ++visitedNodes_;
  for (;;) {
    // Skips a whole subtree if its cues have not started or have all ended. The end is exclusive:
    // a cue ending at 2000 is gone at 2000.
    if (lo >= limit || sourceTime_ >= endTree_[static_cast<size_t>(node)]) return;
    if (hi - lo == 1) {
      active.push_back(lo);
      return;
    }
    const int mid = lo + (hi - lo) / 2;
    collect(2 * node, lo, mid, limit, active);
    ++visitedNodes_;
    // Continues into the right half in this loop instead of by recursion. Going left first keeps
    // the indices in ascending order.
    node = 2 * node + 1;
    lo = mid;
  }
}

void ZarnLyricProjection::setSourceTime(double milliseconds) {
  // NaN and infinity are ignored, so the searches below compare against a finite time.
  if (!std::isfinite(milliseconds) || milliseconds == sourceTime_) return;
  sourceTime_ = milliseconds;
  rebuildRows();
  emit sourceTimeChanged();
}

void ZarnLyricProjection::setSynchronizedLyrics(bool synchronized) {
  if (synchronized == synchronized_) return;
  synchronized_ = synchronized;
  // Keys can be equal in both modes, for example for a single active cue without words, yet only
  // the synchronized mode underlines it.
  dirty_ = true;
  rebuildRows();
  emit synchronizedLyricsChanged();
}

void ZarnLyricProjection::rebuildRows() {
  visitedNodes_ = 0;
  const int count = static_cast<int>(projected_.size());
  std::vector<int> active;
  std::vector<int> upcoming;
  if (synchronized_) {
    if (count > 0) {
      // Finds the first cue that starts after the current time. A cue starting exactly now counts
      // as started.
      const auto first = std::upper_bound(projected_.begin(), projected_.end(), sourceTime_,
                                          [](double time, const LyricCue& cue) { return time < cue.start; });
      const int next = static_cast<int>(first - projected_.begin());
      collect(1, 0, count, next, active);
      // Takes every cue that shares the next start, so voices that enter together are announced
      // together. If no cue is left, the first condition fails before anything is indexed.
      for (int k = next; k < count && projected_[static_cast<size_t>(k)].start == projected_[size_t(next)].start; ++k) {
        upcoming.push_back(k);
      }
    }
  } else {
    // Without synchronization the rows do not depend on time, so only new cues or a mode change
    // rebuild them.
    if (!dirty_) return;
    for (int k = 0; k < count; ++k) active.push_back(k);
  }
  std::vector<RowKey> keys;
  keys.reserve(active.size() + upcoming.size());
  for (const int k : active) {
    // -1 means that no word is current, and -2 further down marks an upcoming cue.
    int word = -1;
    const LyricCue& cue = projected_[static_cast<size_t>(k)];
    if (synchronized_ && !cue.words.empty()) {
      const auto after = std::upper_bound(cue.words.begin(), cue.words.end(), sourceTime_,
                                          [](double time, const LyricWord& w) { return time < w.start; });
      const int w = static_cast<int>(after - cue.words.begin());
      // The last word to have started counts only while it lasts. With words at 1000 to 1500 and
      // from 2000 on, nothing is underlined at 1700.
      if (w > 0 && sourceTime_ < cue.words[static_cast<size_t>(w - 1)].end) word = w - 1;
    }
    keys.push_back({k, word});
  }
  for (const int k : upcoming) keys.push_back({k, -2});
  // Time that passes within the same word changes nothing on screen, so no signal is sent.
  if (!dirty_ && keys == rowKeys_) return;
  rowKeys_ = std::move(keys);
  dirty_ = false;
  rows_.clear();
  selectionKey_.clear();
  for (const RowKey& key : rowKeys_) {
    const LyricCue& cue = projected_[static_cast<size_t>(key.cue)];
    const bool isUpcoming = key.word == -2;
    int start = -1;
    int end = -1;
    if (synchronized_ && !isUpcoming) {
      // A cue without word timing is underlined as a whole while it is active.
      if (cue.words.empty()) {
        start = 0;
        end = static_cast<int>(cue.text.size());
      } else if (key.word >= 0) {
        start = cue.words[static_cast<size_t>(key.word)].displayStart;
        end = cue.words[static_cast<size_t>(key.word)].displayEnd;
      }
    }
    QString rich;
    if (start < 0) {
      rich = richLyricLine(cue.text);
    } else {
      // The text is cut before escaping, because the offsets refer to plain text and escaping
      // would shift them. If end lies before start, the underlined part is empty and the rest
      // continues from start, so no text is lost or repeated.
      rich = richLyricLine(cue.text.left(start)) + QLatin1String("<u>") +
             richLyricLine(cue.text.mid(start, std::max(end - start, 0))) + QLatin1String("</u>") +
             richLyricLine(cue.text.mid(std::max(end, start)));
    }
    rows_.append(QVariantMap{{QStringLiteral("voice"), cue.voice},
                             {QStringLiteral("text"), cue.text},
                             {QStringLiteral("upcoming"), isUpcoming},
                             {QStringLiteral("highlight"),
                              QVariantMap{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}}},
                             {QStringLiteral("rich"), rich}});
    // Describes the selection as text: cue 3 at word 1 followed by upcoming cue 4 gives 3:1,4:-2,
    // with a closing comma.
    selectionKey_ += QString::number(key.cue) + QLatin1Char(':') + QString::number(key.word) + QLatin1Char(',');
  }
  ++selectionRevision_;
  emit rowsChanged();
}
