// Our CD+G frames against FFmpeg's own CD+G decoder on the same file, frame
// by frame. FFmpeg makes one picture per graphics packet, stamped with the
// packet's index (time base 1/300), and none for packets of other commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cdg/cdg_renderer.h"
#include "media_tool_fixture.h"

namespace zarn::core {
namespace {

using testing::haveTool;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;
using testing::testDataPath;

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

std::vector<uint64_t> ffmpegFramePackets(const std::filesystem::path& cdg) {
    const std::string command = "ffprobe -v error -select_streams v -show_entries frame=pts -of csv=p=0 " +
                                shellQuoted(cdg.string());
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::vector<uint64_t> packets;
    unsigned long long pts = 0;
    while (pipe && std::fscanf(pipe.get(), "%llu", &pts) == 1) packets.push_back(pts);
    return packets;
}

// FFmpeg's own RGBA conversion loses the palette on frames made by scroll
// packets, so the comparison reads its paletted output (64800 indices, then
// 256 palette entries as 32-bit 0xAARRGGBB) and looks the colours up itself.
void compareWithFfmpeg(const std::filesystem::path& cdg) {
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(cdg));
    const std::vector<uint64_t> framePackets = ffmpegFramePackets(cdg);
    ASSERT_GT(framePackets.size(), renderer.packetCount() / 2);
    const std::string command =
        "ffmpeg -v error -i " + shellQuoted(cdg.string()) + " -fps_mode passthrough -pix_fmt pal8 -f rawvideo -";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    ASSERT_TRUE(pipe);
    std::vector<uint8_t> theirs(kCdgFrameBytes + 1024);
    std::vector<uint8_t> theirRgba(CdgRenderer::kOutputBytes);
    uint64_t frames = 0;
    uint64_t differingFrames = 0;
    while (std::fread(theirs.data(), 1, theirs.size(), pipe.get()) == theirs.size()) {
        ASSERT_LT(frames, framePackets.size());
        // A frame stamped k shows packets 0 to k; the middle of packet k's slot asks for exactly that.
        const uint64_t packet = framePackets[frames];
        ASSERT_TRUE(renderer.renderTo((static_cast<double>(packet) + 0.5) / kCdgPacketsPerSecond));
        ASSERT_EQ(renderer.position(), packet + 1);
        for (uint32_t i = 0; i < kCdgFrameBytes; ++i) {
            const uint8_t* argb = theirs.data() + kCdgFrameBytes + 4 * theirs[i];
            const uint8_t rgba[4] = {argb[2], argb[1], argb[0], 255};
            std::memcpy(theirRgba.data() + 4 * i, rgba, 4);
        }
        const bool sameIndices = std::memcmp(theirs.data(), renderer.frame(), kCdgFrameBytes) == 0;
        const bool samePixels = std::memcmp(theirRgba.data(), renderer.pixels(), theirRgba.size()) == 0;
        if (!sameIndices || !samePixels) {
            if (differingFrames == 0) {
                for (uint32_t i = 0; i < theirRgba.size(); ++i) {
                    if (theirRgba[i] != renderer.pixels()[i] || theirs[i / 4] != renderer.frame()[i / 4]) {
                        const uint32_t pixel = i / 4;
                        ADD_FAILURE() << "packet " << packet << " first differs at pixel (" << pixel % kCdgWidth
                                      << ", " << pixel / kCdgWidth << "): ffmpeg index " << int(theirs[pixel])
                                      << " byte " << i % 4 << " = " << int(theirRgba[i]) << ", ours index "
                                      << int(renderer.frame()[pixel]) << " = " << int(renderer.pixels()[i]);
                        break;
                    }
                }
            }
            ++differingFrames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, framePackets.size());
    EXPECT_EQ(differingFrames, 0u);
}

TEST(CdgFfmpeg, EveryInstructionMatchesFfmpegFrameByFrame) {
    ASSERT_TRUE(haveTool("python3"));
    ASSERT_TRUE(haveTool("ffmpeg"));
    TemporaryFolder folder;
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto cdg = folder / ("song" + std::to_string(seed) + ".cdg");
        ASSERT_TRUE(runTool("python3 " + shellQuoted(testDataPath("cdg/make_cdg.py").string()) + " " +
                            shellQuoted(cdg.string()) + " " + std::to_string(seed)));
        compareWithFfmpeg(cdg);
    }
}

}  // namespace
}  // namespace zarn::core
