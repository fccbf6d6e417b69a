/*
 * Checks that an extra field is an unbroken chain of blocks, each a 2-byte id, a 2-byte payload
 * size and the payload, and stops at the first fault.
 */
#include "zip_metadata/zip_messages.h"

namespace zarn::core::zip {

std::string_view checkExtraField(const uint8_t* extra, uint64_t length) noexcept {
    constexpr uint16_t kZip64BlockId = 0x0001;
    uint64_t at = 0;
    while (at < length) {
        if (length - at < 4) return message::kTruncatedExtra;
        const uint16_t id = readLe16(extra + at);
        const uint16_t payload = readLe16(extra + at + 2);
        if (id == kZip64BlockId) return message::kZip64Extra;
        at += 4;
        // Compared with what remains, so that at never passes length.
        if (payload > length - at) return message::kTruncatedExtraPayload;
        at += payload;
    }
    return {};
}

}  // namespace zarn::core::zip
