// The provider code a media file's own tags declare: an ID3v2 tag's
// RUZAZID_PROVIDER user text frame, or the provider field of an M4A, MP4,
// WAV, Ogg or FLAC file's metadata. The scan keeps the file name's code
// when the tag says nothing, and drops it when the tag names a provider
// unusably.
#pragma once

#include <filesystem>
#include <string>

namespace zarn::indexer::tool {

struct MediaProviderCode {
    enum Outcome { Absent, Unusable, Code };
    Outcome outcome = Absent;
    std::string code;  // set for Code
};

// Every read or parse failure is Absent; links are not followed.
MediaProviderCode read_provider_code(const std::filesystem::path& path);

}  // namespace zarn::indexer::tool
