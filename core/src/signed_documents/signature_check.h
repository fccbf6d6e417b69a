// Ed25519 verification of signed documents and the one status the update
// client shows for the verification facts.
#pragma once

#include <cstdint>
#include <span>

namespace zarn::core {

// 1 valid, 0 otherwise; see zarn_lib_verify_ed25519.
bool verifyEd25519(std::span<const uint8_t> publicKey, std::span<const uint8_t> signature,
                   std::span<const uint8_t> message) noexcept;

// 0 when every fact holds, else the code of the first that fails (7, 3, 4,
// 5, 6 in that order).
uint32_t updateSignatureStatus(bool verifierPresent, bool signatureValid, bool payloadIsObject,
                               int64_t payloadSchemaVersion, bool envelopeMatchesPayload,
                               std::span<const uint8_t> channelAuthorisation) noexcept;

}  // namespace zarn::core
