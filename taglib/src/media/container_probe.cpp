/*
 * Decides which container a stream holds. match_signature compares bytes already in memory, while
 * probe_container reads the stream: the Ogg probes alone if it opens with OggS, otherwise the
 * other TagLib probes, then the ADTS test and MPEG last. The first probe to accept wins, so the
 * order of the tables is part of the result. Direct reads share the host's cursor with the TagLib
 * probes and therefore seek first. A host failure ends the search.
 */
#include "media/container_probe.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <array>
#include <cstring>
#include <span>

#include "media/taglib_stream.h"

namespace tagsmith::media {

namespace {

constexpr uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The length is tested before the compare, so a span too short for the text is a mismatch and not
// an overread.
bool at(ByteSpan bytes, size_t offset, const char* text) {
    const size_t n = std::strlen(text);
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, text, n) == 0;
}

// Syncsafe length of a leading ID3v2 tag, so the audio probes look behind it.
uint64_t leadingId3Length(ByteSpan head) {
    if (head.size() < 10 || !at(head, 0, "ID3")) return 0;
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        // Syncsafe bytes keep the top bit clear. If one is set, this is not taken as a tag and the
        // audio is looked for at offset 0.
        if (head[i] & 0x80) return 0;
        size = size << 7 | head[i];
    }
    // The stored size leaves out the ten-byte header and the optional footer. Size bytes 0, 0, 2,
    // 1 give 2 * 128 + 1 = 257, so the audio starts at 267, or at 277 with the footer flag.
    return 10 + size + ((head[5] & 0x10) ? 10 : 0);
}

Outcome<bool> adtsBehindTag(const CallerStream& stream) {
    uint8_t head[10] = {};
    if (auto at0 = stream.seek_to(0); !at0) return at0.failure();
    auto got = stream.read(head, sizeof head);
    if (!got) return got.failure();
    const uint64_t audio = leadingId3Length(ByteSpan(head, *got));
    if (auto atAudio = stream.seek_to(audio); !atAudio) return atAudio.failure();
    // The ADTS frame length has thirteen bits, so this buffer reaches the sync of the second frame
    // for any length up to 8190.
    Bytes frames(8192, 0);
    uint64_t filled = 0;
    // The host may return short counts. Stopping at the first would often hide the second frame,
    // and looks_like_adts would then accept on one header alone.
    while (filled < frames.size()) {
        auto part = stream.read(frames.data() + filled, frames.size() - filled);
        if (!part) return part.failure();
        if (*part == 0) break;
        filled += *part;
    }
    return looks_like_adts(ByteSpan(frames.data(), filled));
}

}  // namespace

const char* container_name(Container container) {
    switch (container) {
        case Container::Asf: return "Asf";
        case Container::Dsdiff: return "Dff";
        case Container::Caf: return "Caf";
        case Container::Dsf: return "Dsf";
        case Container::Tak: return "Tak";
        case Container::Mp4: return "Mp4";
        case Container::Ape: return "Ape";
        case Container::Mpc: return "Mpc";
        case Container::WavPack: return "WavPack";
        case Container::Flac: return "Flac";
        case Container::Vorbis: return "Vorbis";
        case Container::Opus: return "Opus";
        case Container::Speex: return "Speex";
        case Container::Wav: return "Wav";
        case Container::Aiff: return "Aiff";
        case Container::Aac: return "Aac";
        case Container::Mpeg: return "Mpeg";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new container lacks a name.
    return "";
}

bool is_vorbis_tagged(Container container) {
    return container == Container::Flac || container == Container::Vorbis || container == Container::Opus ||
           container == Container::Speex;
}

bool is_ape_tagged(Container container) {
    return container == Container::Ape || container == Container::Mpc || container == Container::WavPack;
}

std::optional<Container> match_signature(ByteSpan first16) {
    if (first16.size() < 16) return std::nullopt;
    if (std::memcmp(first16.data(), kAsfHeader, 16) == 0) return Container::Asf;
    // An eight-byte size follows the chunk id, so the form type sits at offset 12. The same four
    // letters at offset 0 mean Dsf.
    if (at(first16, 0, "FRM8") && at(first16, 12, "DSD ")) return Container::Dsdiff;
    if (at(first16, 0, "caff")) return Container::Caf;
    if (at(first16, 0, "DSD ")) return Container::Dsf;
    if (at(first16, 0, "tBaK")) return Container::Tak;
    return std::nullopt;
}

bool looks_like_adts(ByteSpan bytes) {
    // Sync of twelve ones, then layer 00; the protection bit may be either.
    auto header = [&](size_t offset) {
        // The mask also skips the MPEG version bit: 0xF1 and 0xF9 pass, while 0xFB, common in MP3
        // headers, gives 0xF2 and fails. Sampling indexes 13 to 15 name no standard rate.
        return bytes.size() >= offset + 7 && bytes[offset] == 0xFF && (bytes[offset + 1] & 0xF6) == 0xF0 &&
               ((bytes[offset + 2] >> 2) & 0x0F) < 13;
    };
    if (!header(0)) return false;
    // The thirteen bits are spread over three bytes: 0x50, 0x2E, 0x7F give 0 + 368 + 3 = 371.
    const size_t frameLength = (static_cast<size_t>(bytes[3] & 0x03) << 11) | (static_cast<size_t>(bytes[4]) << 3) |
                               (bytes[5] >> 5);
    // The length includes the seven-byte header. A length of 0 would also make the first sync
    // confirm itself below.
    if (frameLength < 7) return false;
    // The next frame lies beyond the bytes at hand, so the first header alone decides.
    if (bytes.size() < frameLength + 2) return true;
    return bytes[frameLength] == 0xFF && (bytes[frameLength + 1] & 0xF6) == 0xF0;
}

Outcome<Container> probe_container(const CallerStream& stream) {
    TaglibStream io(stream);
    using Probe = bool (*)(TagLib::IOStream*);
    struct Candidate {
        Probe isSupported;
        Container container;
    };
    static constexpr Candidate kOgg[] = {{TagLib::Ogg::Vorbis::File::isSupported, Container::Vorbis},
                                         {TagLib::Ogg::Opus::File::isSupported, Container::Opus},
                                         {TagLib::Ogg::Speex::File::isSupported, Container::Speex}};
    static constexpr Candidate kOthers[] = {{TagLib::FLAC::File::isSupported, Container::Flac},
                                            {TagLib::MP4::File::isSupported, Container::Mp4},
                                            {TagLib::RIFF::AIFF::File::isSupported, Container::Aiff},
                                            {TagLib::RIFF::WAV::File::isSupported, Container::Wav},
                                            {TagLib::APE::File::isSupported, Container::Ape},
                                            {TagLib::MPC::File::isSupported, Container::Mpc},
                                            {TagLib::WavPack::File::isSupported, Container::WavPack}};
    auto first = [&](std::span<const Candidate> candidates) -> Outcome<std::optional<Container>> {
        for (const auto& candidate : candidates) {
            const bool supported = candidate.isSupported(&io);
            // isSupported returns only a bool, so a host failure would pass for a plain no. It is
            // checked before the answer is used.
            if (io.failure()) return fail(*io.failure());
            if (supported) return std::optional<Container>(candidate.container);
        }
        return std::optional<Container>();
    };
    uint8_t head[4] = {};
    if (auto at0 = stream.seek_to(0); !at0) return at0.failure();
    auto got = stream.read(head, sizeof head);
    if (!got) return got.failure();
    // Ogg pages say so in their first bytes: the other probes need not look.
    const bool ogg = *got == 4 && std::memcmp(head, "OggS", 4) == 0;
    auto found = first(ogg ? std::span<const Candidate>(kOgg) : std::span<const Candidate>(kOthers));
    if (!found) return found.failure();
    if (*found) return **found;
    // An Ogg stream with another codec stops here; the ADTS and MPEG tests are not tried on it.
    if (ogg) return fail("Unsupported media file");
    // ADTS and MPEG audio frames open with the same sync ones, so ADTS is settled before the MPEG
    // probe can claim the stream.
    auto adts = adtsBehindTag(stream);
    if (!adts) return adts.failure();
    if (*adts) return Container::Aac;
    // The span points into a temporary array that lives until the end of this statement, which is
    // enough because first returns its result by value.
    auto mpeg = first(std::span<const Candidate>(std::array{Candidate{TagLib::MPEG::File::isSupported, Container::Mpeg}}));
    if (!mpeg) return mpeg.failure();
    if (*mpeg) return **mpeg;
    return fail("Unsupported media file");
}

}  // namespace tagsmith::media
