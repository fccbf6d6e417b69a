/*
 * Wraps a frame's stored bytes in a PRIV frame and unwraps them again. The body is the prefix, one
 * byte for the source version and then the raw frame with its header. Restoring demands an equal
 * version, since the size field in that header is written differently in versions 3 and 4.
 */
#include "compat/frame_archive.h"

#include <algorithm>

#include "lib/basic_fields_reader.h"

namespace tagsmith::compat {

namespace {

bool beginsWithPrefix(const Bytes& body) {
    return body.size() >= kArchivePrefix.size() && std::equal(kArchivePrefix.begin(), kArchivePrefix.end(), body.begin());
}

}  // namespace

ConvertedFrame archiveFrame(const lib::Id3FrameRecord& frame, int sourceVersion, int targetVersion) {
    // An existing archive keeps its inner version byte; only the outer header is written anew for
    // the target.
    if (frame.id == "PRIV" && frame.flags() == 0 && beginsWithPrefix(frame.body))
        return ConvertedFrame{"PRIV", encodeFrame("PRIV", frame.body, 0, targetVersion)};
    Bytes body(kArchivePrefix.begin(), kArchivePrefix.end());
    body.reserve(body.size() + 1 + frame.raw.size());
    body.push_back(static_cast<uint8_t>(sourceVersion));
    body.insert(body.end(), frame.raw.begin(), frame.raw.end());
    return ConvertedFrame{"PRIV", encodeFrame("PRIV", body, 0, targetVersion)};
}

std::optional<lib::Id3FrameRecord> restoreArchivedFrame(const lib::Id3FrameRecord& frame, int targetVersion) {
    // The length is tested before the version byte at index 37 is read.
    if (frame.id != "PRIV" || frame.flags() != 0 || frame.body.size() < kArchivePrefix.size() + 1 || !beginsWithPrefix(frame.body) ||
        frame.body[kArchivePrefix.size()] != targetVersion)
        return std::nullopt;
    // The bytes are put into a temporary tag so that the ordinary reader checks them; damaged
    // content or several frames give nothing.
    auto tag = buildTag(targetVersion, ByteSpan(frame.body).subspan(kArchivePrefix.size() + 1));
    if (!tag) return std::nullopt;
    auto read = lib::readBasicFields(*tag);
    if (!read || read->frames.size() != 1) return std::nullopt;
    return std::move(read->frames.front());
}

}  // namespace tagsmith::compat
