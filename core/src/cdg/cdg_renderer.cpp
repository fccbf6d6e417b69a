/*
 * Plays a packet file into an indexed frame and turns that frame into RGBA. loadFile reads the
 * packets, sets the checkpoint spacing and finds the pages; renderTo then converts a time into a
 * packet count, resets or restores a checkpoint if that saves work or the time went back, and
 * applies batches up to the target. The state after the first position_ packets lives in frame_
 * and palette_, and dirty_ tells that the output no longer matches them. compose brings the output
 * up to date and advances the generation only when a visible pixel changed.
 */
#include "cdg/cdg_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "zarn/platform/regular_file.h"
#include "zarn/cdg.h"

namespace zarn::core {
namespace {

constexpr uint64_t kBatchLimit = ZARN_CDG_BATCH_PACKET_LIMIT;
// Pages: CDG writers repeat a clearing preset a few times in a row, and a
// page counts as drawn once no tile block came for a short while.
constexpr uint64_t kPresetRepeatWindow = 75;
constexpr uint64_t kTileQuietWindow = 30;
// A page must end more than this many packets after the last kept page, or it is dropped.
constexpr uint64_t kPageGap = 75;

// Reads a regular file whole without following a final link and without
// hanging on a FIFO; a file whose size changes while it is read is refused.
bool readRegularFile(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& bytes) {
    platform::Result<platform::RegularFile> file = platform::RegularFile::open(path, /*followLinks=*/false);
    if (!file) return false;
    const uint64_t size = file->size();
    // The limit is checked before the buffer is sized, so an oversized file costs no allocation.
    if (size < 1 || size > limit) return false;
    bytes.resize(static_cast<size_t>(size));
    platform::Result<uint64_t> got = file->readFully(bytes.data(), size);
    if (!got || *got != size) return false;
    // One more byte is requested after the expected end; getting one means the file has grown
    // since its size was taken.
    uint8_t beyond = 0;
    platform::Result<uint64_t> more = file->read(&beyond, 1);
    return more && *more == 0;
}

}  // namespace

CdgRenderer::CdgRenderer()
    : frame_(new uint8_t[kCdgFrameBytes]()),
      scratch_(new uint8_t[kCdgFrameBytes]()),
      output_(new uint8_t[kOutputBytes]()),
      composedFrame_(new uint8_t[kCdgFrameBytes]()) {}

// Rewinds to the state before the first packet: all pixels index 0, all colours black except index
// 15, which is white. The checkpoints stay, as they remain valid for the same packets.
void CdgRenderer::playbackReset() noexcept {
    position_ = 0;
    std::memset(frame_.get(), 0, kCdgFrameBytes);
    std::memset(palette_, 0, sizeof palette_);
    std::memset(palette_ + 15 * 3, 255, 3);
    dirty_ = true;
}

void CdgRenderer::unload() {
    packets_.clear();
    checkpoints_.clear();
    pages_.clear();
    loaded_ = false;
    playbackReset();
    // Composing here blanks the output at once, since renderTo does nothing while no song is
    // loaded.
    compose();
    dirty_ = false;
}

bool CdgRenderer::loadFile(const std::filesystem::path& path) {
    unload();
    if (!readRegularFile(path, kFileByteLimit, packets_)) {
        // A failed read can leave bytes in packets_, so it is emptied again.
        unload();
        return false;
    }
    // Cuts off a trailing partial packet: 100 bytes become 96, which is four packets.
    packets_.resize(packets_.size() - packets_.size() % kCdgPacketBytes);
    if (packets_.empty()) {
        unload();
        return false;
    }
    const uint64_t count = packetCount();
    // The division rounds up so that the checkpoints span the song within their limit: 600000
    // packets give an interval of 4688, while songs up to 192000 packets keep the minimum of 1500.
    checkpointInterval_ = std::max(kMinimumCheckpointInterval, (count + kCheckpointLimit - 1) / kCheckpointLimit);
    loaded_ = true;
    findPages();
    playbackReset();
    return true;
}

// Walks the packets once and records where each page's drawing starts and ends. A memory preset
// opens a page, tile blocks push its end forward, and a quiet stretch or an XOR tile closes it to
// further tiles. An end of 0 means that no tile has been seen yet.
void CdgRenderer::findPages() {
    bool inPage = false;
    bool closed = false;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t lastTile = 0;
    uint64_t lastPreset = 0;
    auto finish = [&] {
        // Drops pages without tiles and pages ending too close to the last kept one: after an end
        // at 1000, an end at 1075 is dropped and 1076 is kept.
        if (end > start && (pages_.empty() || end > pages_.back().endPacket + kPageGap))
            pages_.push_back(CdgPage{start, end});
    };
    const uint64_t count = packetCount();
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* packet = packets_.data() + i * kCdgPacketBytes;
        if (!isCdgGraphicsPacket(packet)) continue;
        // Indices count all packets, including those of other commands, so the quiet window
        // measures playing time and not the number of graphics packets.
        if (inPage && end != 0 && i > lastTile + kTileQuietWindow) closed = true;
        switch (static_cast<CdgInstruction>(cdgInstructionOf(packet))) {
            case CdgInstruction::MemoryPreset:
                // A preset soon after the previous one is taken as a repeat and keeps the page's
                // original start. The window is measured from the latest preset, so a chain of
                // repeats stays in one page.
                if (!inPage || i > lastPreset + kPresetRepeatWindow) {
                    if (inPage) finish();
                    inPage = true;
                    closed = false;
                    start = i;
                    end = 0;
                }
                lastPreset = i;
                break;
            case CdgInstruction::TileBlock:
                if (inPage && !closed) {
                    end = i + 1;
                    lastTile = i;
                }
                break;
            case CdgInstruction::TileBlockXor:
                if (inPage) closed = true;
                break;
            default:
                break;
        }
    }
    if (inPage) finish();
}

// Advances the frame and palette only; the output stays as it was until the next compose. The
// position moves on only after the batch was accepted and its change flag checked, so a throw
// leaves it in place.
void CdgRenderer::applyPacketBatch(uint64_t count) {
    if (count < 1 || count > kBatchLimit || count > packetCount() - position_)
        throw std::out_of_range("CDG packet batch");
    const uint64_t bytes = count * kCdgPacketBytes;
    uint8_t changed = 0;
    const AdmissionResult result =
        zarn_lib_cdg_apply_packets(packets_.data() + position_ * kCdgPacketBytes, bytes, frame_.get(),
                                   kCdgFrameBytes, palette_, sizeof palette_, scratch_.get(), kCdgFrameBytes,
                                   &changed);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::CdgPacketBatch, result.reason, result.offset, bytes, result.expected,
                                result.actual);
        throw std::invalid_argument("CDG batch buffer admission failed");
    }
    if (changed > 1) throw std::runtime_error("Invalid CDG change flag from the packet batch");
    if (changed == 1) dirty_ = true;
    position_ += count;
}

void CdgRenderer::captureCheckpointIfDue() {
    // Checkpoints fall on multiples of the interval, which is why callers cut their batches there.
    if (position_ % checkpointInterval_ != 0 || checkpoints_.size() >= kCheckpointLimit) return;
    // Replaying earlier packets must not add a second copy; positions stay strictly ascending, as
    // the binary search in renderTo needs.
    if (!checkpoints_.empty() && checkpoints_.back().position >= position_) return;
    Checkpoint checkpoint;
    checkpoint.position = position_;
    checkpoint.frame.reset(new uint8_t[kCdgFrameBytes]);
    std::memcpy(checkpoint.frame.get(), frame_.get(), kCdgFrameBytes);
    std::memcpy(checkpoint.palette, palette_, sizeof palette_);
    checkpoints_.push_back(std::move(checkpoint));
}

void CdgRenderer::restore(const Checkpoint& checkpoint) noexcept {
    position_ = checkpoint.position;
    std::memcpy(frame_.get(), checkpoint.frame.get(), kCdgFrameBytes);
    std::memcpy(palette_, checkpoint.palette, sizeof palette_);
    dirty_ = true;
}

bool CdgRenderer::renderTo(double seconds) {
    if (!loaded_) return false;
    // A time that is not finite or is negative counts as the start of the song.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const uint64_t count = packetCount();
    uint64_t target = count;
    // The packet that starts at the given time is included: 0 seconds applies one packet and 1
    // second applies 301. Later times were compared in floating point first, so a huge value is
    // never cast to an integer.
    if (seconds < static_cast<double>(count) / kCdgPacketsPerSecond)
        target = std::min<uint64_t>(count, static_cast<uint64_t>(std::floor(seconds * kCdgPacketsPerSecond)) + 1);

    // Finds the first checkpoint beyond the target; the one before it is the nearest usable start.
    auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), target,
                                  [](uint64_t value, const Checkpoint& c) { return value < c.position; });
    if (after == checkpoints_.begin()) {
        if (target < position_) playbackReset();
    } else {
        const Checkpoint& checkpoint = *std::prev(after);
        // Restores when moving back, or when the checkpoint lies ahead of the current position and
        // saves replaying. Otherwise playing on from here is shorter.
        if (target < position_ || position_ < checkpoint.position) restore(checkpoint);
    }
    while (position_ < target) {
        const uint64_t toInterval = checkpointInterval_ - position_ % checkpointInterval_;
        applyPacketBatch(std::min({target - position_, toInterval, kBatchLimit}));
        captureCheckpointIfDue();
    }
    if (dirty_) {
        compose();
        dirty_ = false;
    }
    return true;
}

bool CdgRenderer::renderToWithPageLead(double seconds, double lead) {
    if (!loaded_) return false;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (!std::isfinite(lead)) lead = 0;
    lead = std::clamp(lead, 0.0, 0.25);
    if (lead > 0) {
        // This is the packet count that renderTo would reach, before rounding down, so the search
        // finds the first page not yet finished.
        const double packet = seconds * kCdgPacketsPerSecond + 1;
        auto page = std::find_if(pages_.begin(), pages_.end(),
                                 [packet](const CdgPage& p) { return static_cast<double>(p.endPacket) > packet; });
        if (page != pages_.end()) {
            // The step to the next larger double keeps rounding from landing just below the last
            // tile's packet, which would leave that tile out.
            const double finished = std::nextafter(static_cast<double>(page->endPacket - 1) / kCdgPacketsPerSecond,
                                                   INFINITY);
            const uint64_t previousEnd = page == pages_.begin() ? 0 : std::prev(page)->endPacket;
            // The stretch runs from the previous page's end, not from this page's preset. With
            // ends at 3000 and 3600 it is 2 seconds, so a lead of 0.25 shows the finished page
            // half a second early.
            const double stretch = static_cast<double>(page->endPacket - previousEnd) / kCdgPacketsPerSecond;
            if (seconds >= finished - stretch * lead) seconds = finished;
        }
    }
    return renderTo(seconds);
}

bool CdgRenderer::prepareSeekCheckpoints(const std::function<bool()>& cancel) {
    if (!loaded_) return false;
    auto cancelled = [&cancel] { return cancel && cancel(); };
    playbackReset();
    bool completed = true;
    const uint64_t count = packetCount();
    while (position_ < count) {
        if (position_ % kBatchLimit == 0 && cancelled()) {
            completed = false;
            break;
        }
        const uint64_t toInterval = checkpointInterval_ - position_ % checkpointInterval_;
        // Batches also stop at multiples of the batch limit, because the cancel callback is asked
        // only at those positions.
        const uint64_t toStretch = kBatchLimit - position_ % kBatchLimit;
        applyPacketBatch(std::min({count - position_, toInterval, toStretch}));
        captureCheckpointIfDue();
    }
    // Asks once more, so a cancel during the last stretch is reported too. Checkpoints captured
    // before a cancel are kept.
    if (completed && cancelled()) completed = false;
    playbackReset();
    renderTo(0);
    return completed;
}

// Rewrites every pixel; used when the colours changed or nothing was composed yet.
bool CdgRenderer::composeAll(const uint32_t* colours) noexcept {
    // Four histograms break the store-to-load chain on runs of one colour.
    uint32_t counts[4][16] = {};
    // The first compose counts as a change even if the pixels happen to equal the zeroed buffer.
    uint32_t difference = composedValid_ ? 0 : 1;
    const uint8_t* frame = frame_.get();
    uint8_t* out = output_.get();
    for (uint32_t i = 0; i < kCdgFrameBytes; i += 4) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint8_t index = frame[i + lane] & 0x0F;
            ++counts[lane][index];
            uint32_t old;
            std::memcpy(&old, out + 4 * (i + lane), 4);
            difference |= old ^ colours[index];
            std::memcpy(out + 4 * (i + lane), &colours[index], 4);
        }
    }
    for (uint32_t k = 0; k < 16; ++k) composedCounts_[k] = counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
    std::memcpy(composedFrame_.get(), frame, kCdgFrameBytes);
    return difference != 0;
}

// Same colours as last time: only pixels whose index moved can look different.
bool CdgRenderer::composeChanges(const uint32_t* colours) noexcept {
    const uint8_t* frame = frame_.get();
    uint8_t* composed = composedFrame_.get();
    uint8_t* out = output_.get();
    bool changed = false;
    constexpr uint32_t kWord = 8;
    for (uint32_t i = 0; i < kCdgFrameBytes; i += kWord) {
        uint64_t now, before;
        std::memcpy(&now, frame + i, kWord);
        std::memcpy(&before, composed + i, kWord);
        // Eight pixels are compared at once, and equal groups are skipped; the frame size is a
        // multiple of eight, so no tail is left.
        if (now == before) continue;
        for (uint32_t k = i; k < i + kWord; ++k) {
            const uint8_t index = frame[k] & 0x0F;
            const uint8_t old = composed[k];
            if (index == old) continue;
            // The counts must follow the composed indices even when both colours look alike, since
            // the ink count is computed from them.
            --composedCounts_[old];
            ++composedCounts_[index];
            composed[k] = index;
            if (colours[index] != colours[old]) {
                std::memcpy(out + 4 * k, &colours[index], 4);
                changed = true;
            }
        }
    }
    return changed;
}

void CdgRenderer::compose() noexcept {
    uint32_t colours[16];
    for (uint32_t k = 0; k < 16; ++k) {
        // Copying the bytes keeps the order red, green, blue, alpha in memory whatever the byte
        // order of the machine.
        const uint8_t rgba[4] = {palette_[3 * k], palette_[3 * k + 1], palette_[3 * k + 2], 255};
        std::memcpy(&colours[k], rgba, 4);
    }
    const bool sameColours = composedValid_ && std::memcmp(colours, composedColours_, sizeof colours) == 0;
    const bool changed = sameColours ? composeChanges(colours) : composeAll(colours);
    std::memcpy(composedColours_, colours, sizeof colours);
    composedValid_ = true;

    uint32_t dominant = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t same = 0;
        // Indices that share a colour are counted together: 50000 and 10000 pixels in two black
        // entries make 60000, leaving 4800 of the 64800 pixels as ink.
        for (uint32_t j = 0; j < 16; ++j)
            if (colours[j] == colours[k]) same += composedCounts_[j];
        dominant = std::max(dominant, same);
    }
    inkPixelCount_ = kCdgFrameBytes - dominant;
    if (changed) ++renderGeneration_;
}

}  // namespace zarn::core
