// The CD+G renderer of one song: loads the packet file, keeps seek
// checkpoints, renders the picture for any media time (forwards or
// backwards), finds the song's pages and turns the indexed frame into RGBA.
// Used by one thread at a time; it has no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "cdg/cdg_packet.h"

namespace zarn::core {

struct CdgPage {
    uint64_t firstPacket = 0;
    uint64_t endPacket = 0;  // one past the last tile block that drew the page
};

class CdgRenderer {
public:
    static constexpr uint32_t kOutputBytes = kCdgFrameBytes * 4;
    static constexpr uint64_t kCheckpointLimit = 128;
    static constexpr uint64_t kMinimumCheckpointInterval = 1500;
    static constexpr uint64_t kFileByteLimit = 64ULL * 1024 * 1024;

    CdgRenderer();

    // False (and unloaded) for anything but a regular file of 1 byte to
    // 64 MiB holding at least one whole packet, or one that changes while read.
    bool loadFile(const std::filesystem::path& path);

    // Renders the whole song once to fill the checkpoints, then rewinds to
    // time 0. False when not loaded or when `cancel` answered true.
    bool prepareSeekCheckpoints(const std::function<bool()>& cancel);

    // Brings the picture to media time `seconds`; false when not loaded.
    bool renderTo(double seconds);

    // As renderTo, but a time within the last `lead` fraction (at most 0.25)
    // of a page's drawing shows the finished page.
    bool renderToWithPageLead(double seconds, double lead);

    // Applies the next `count` packets (1 to 1500, no more than are left);
    // throws std::out_of_range otherwise.
    void applyPacketBatch(uint64_t count);

    const uint8_t* pixels() const noexcept { return output_.get(); }
    static constexpr uint32_t pixelsSize() noexcept { return kOutputBytes; }
    uint64_t renderGeneration() const noexcept { return renderGeneration_; }
    uint64_t inkPixelCount() const noexcept { return inkPixelCount_; }

    bool loaded() const noexcept { return loaded_; }
    uint64_t packetCount() const noexcept { return packets_.size() / kCdgPacketBytes; }
    uint64_t position() const noexcept { return position_; }
    uint64_t checkpointInterval() const noexcept { return checkpointInterval_; }
    size_t checkpointCount() const noexcept { return checkpoints_.size(); }
    const std::vector<CdgPage>& pages() const noexcept { return pages_; }
    const uint8_t* frame() const noexcept { return frame_.get(); }
    const uint8_t* palette() const noexcept { return palette_; }

private:
    struct Checkpoint {
        uint64_t position = 0;
        std::unique_ptr<uint8_t[]> frame;
        uint8_t palette[kCdgPaletteBytes] = {};
    };

    void unload();
    void playbackReset() noexcept;
    void captureCheckpointIfDue();
    void restore(const Checkpoint& checkpoint) noexcept;
    void findPages();
    void compose() noexcept;
    bool composeAll(const uint32_t* colours) noexcept;
    bool composeChanges(const uint32_t* colours) noexcept;

    std::vector<uint8_t> packets_;
    std::vector<CdgPage> pages_;
    std::vector<Checkpoint> checkpoints_;
    uint64_t checkpointInterval_ = kMinimumCheckpointInterval;
    uint64_t renderGeneration_ = 0;
    uint64_t inkPixelCount_ = 0;
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> scratch_;
    std::unique_ptr<uint8_t[]> output_;
    // What the output shows: the indices and colours of the last compose and
    // how many pixels use each index, so a compose touches only what changed.
    std::unique_ptr<uint8_t[]> composedFrame_;
    uint32_t composedColours_[16] = {};
    uint32_t composedCounts_[16] = {};
    bool composedValid_ = false;
    uint8_t palette_[kCdgPaletteBytes] = {};
    uint64_t position_ = 0;
    bool loaded_ = false;
    bool dirty_ = true;
};

}  // namespace zarn::core
