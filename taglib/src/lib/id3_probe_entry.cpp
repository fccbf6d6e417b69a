// C entries of the ID3v2 header probes.
#include "legacy/legacy_header.h"
#include "lib/id3_header.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

namespace {

template <class Rule>
int64_t probe(const uint8_t* data, size_t length, Rule rule) noexcept {
    // A null pointer is refused even with length 0, and so is anything longer than a header.
    if (data == nullptr || length > 10) return -1;
    auto size = rule(ByteSpan(data, length));
    // A size of 0 passes through as success, so callers must tell it from -1, which stands for
    // refused input and a failed rule alike.
    return size ? static_cast<int64_t>(*size) : -1;
}

}  // namespace

extern "C" int64_t tagsmith_id3_tag_size(const uint8_t* data, size_t length) noexcept {
    return probe(data, length, lib::parseId3Header);
}

extern "C" int64_t tagsmith_id3_header_info(const uint8_t* data, size_t length) noexcept {
    return probe(data, length, legacy::parseLegacyHeader);
}
