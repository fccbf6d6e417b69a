// The provider code of a media file's own tags. A file that starts with an
// ID3v2 header is read directly; M4A, MP4, WAV, Ogg and FLAC files go
// through the tag library's media inspection. Unreadable or unsupported
// files carry no code; only a provider key that is there but unusable, or
// there twice, is invalid.
#pragma once

#include <string>
#include <string_view>

#include "structured/value.h"

namespace zarn::core {

struct MediaProviderOutcome {
    enum class Kind { None, Code, Invalid };
    Kind kind = Kind::None;
    std::string code;  // 1 to 3 upper-case letters or digits for Code

    static MediaProviderOutcome none() { return {}; }
    static MediaProviderOutcome invalid() { return {Kind::Invalid, {}}; }
    static MediaProviderOutcome of(std::string code) { return {Kind::Code, std::move(code)}; }
    bool operator==(const MediaProviderOutcome&) const = default;
};

MediaProviderOutcome readMediaProviderCode(std::string_view path);

// The outcome of an inspection document: its "ok", "customNameStyle" and
// "custom" members decide.
MediaProviderOutcome providerFromInspection(const tagsmith::structured::Value& document);

}  // namespace zarn::core
