// The container modules that own their formats' metadata: each takes the
// stream and the decoded edit document (null for inspection only) and
// answers its complete document or a failure text.
#pragma once

#include <optional>
#include <string_view>

#include "failure/outcome.h"
#include "media/caller_stream.h"
#include "structured/value.h"

namespace tagsmith {

namespace asf {
Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits);
}
namespace caf {
Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits);
}
namespace dsf {
Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits);
}
namespace dff {
Outcome<structured::Value> apply_policy(const media::CallerStream& stream, const structured::Value* edits);
}
namespace ilst {
Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits);
}
namespace ape {
// kind: the container's name ("Ape", "Mpc", "WavPack" or "Tak").
Outcome<structured::Value> process(const media::CallerStream& stream, std::string_view kind,
                                   const structured::Value* edits);
}
namespace tak {
struct TakFacts {
    uint64_t apeOffset = 0;
    uint64_t apeSize = 0;
    std::optional<uint64_t> nativeAudioEnd;
    bool secondaryId3v1Present = false;
};
Outcome<TakFacts> read_metadata(const media::CallerStream& stream);
structured::Value extend_report(const TakFacts& facts, structured::Value document);
}  // namespace tak

}  // namespace tagsmith
