// The signed update manifest's envelope, decoded for the update client.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn::core {

inline constexpr uint64_t kSignedPayloadLimit = 262144;

struct UpdateEnvelope {
    uint32_t status = 2;  // 0 decoded, 1 unsupported schema version, 2 malformed field
    std::vector<uint8_t> payload;
    std::vector<uint8_t> keyId;      // 32 bytes
    std::vector<uint8_t> signature;  // 64 bytes
};

// Decodes through the checked entry and copies what it hands back. An
// answer that breaks the entry's own contract throws std::runtime_error;
// the entry's handle is released on every path.
UpdateEnvelope decodeUpdateEnvelope(int64_t schemaVersion, std::string_view algorithm, std::string_view keyId,
                                    std::string_view signature, std::string_view signedPayload);

}  // namespace zarn::core
