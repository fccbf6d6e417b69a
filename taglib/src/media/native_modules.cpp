/*
 * Answers MP4, APE and TAK requests with a refusal that names the container, reading neither the
 * stream nor the edits. Only the TAK report extension does real work, on a document handed to it.
 */
#include "media/native_modules.h"

#include <string>

namespace tagsmith {

namespace {

Failure unsupported(std::string_view container) {
    return fail(std::string(container) + " metadata is not supported");
}

}  // namespace

namespace ilst {
Outcome<structured::Value> apply_edits(const media::CallerStream&, const structured::Value*) { return unsupported("MP4"); }
}  // namespace ilst
namespace ape {
Outcome<structured::Value> process(const media::CallerStream&, std::string_view kind, const structured::Value*) {
    // Every kind other than "Tak" shares the APEv2 text, so "Mpc" gives "APEv2 metadata is not
    // supported".
    return unsupported(kind == "Tak" ? "TAK" : "APEv2");
}
}  // namespace ape
namespace tak {
Outcome<TakFacts> read_metadata(const media::CallerStream&) { return unsupported("TAK"); }
structured::Value extend_report(const TakFacts& facts, structured::Value document) {
    // Overwrites a member the document already has and appends it otherwise, so an existing key is
    // not added a second time.
    auto set = [&](const char* key, structured::Value value) {
        if (document.contains(key)) document[key] = std::move(value);
        else structured::appendMember(document, key, std::move(value));
    };
    set("format", "Tak");
    set("apeOffset", facts.apeOffset);
    set("apeSize", facts.apeSize);
    set("nativeAudioEnd", facts.nativeAudioEnd ? structured::Value(*facts.nativeAudioEnd) : structured::Value(nullptr));
    set("secondaryId3v1Present", facts.secondaryId3v1Present);
    return document;
}
}  // namespace tak

}  // namespace tagsmith
