/*
 * Checks Ed25519 signatures and reduces the facts about a signed update to one status code. The
 * C++ functions are thin fronts that turn spans and booleans into the pointers, lengths and bit
 * mask of the C entries, where the decisions are made. The status function verifies nothing
 * itself: its caller must already have run the signature check and pass the result in.
 */
#include "signed_documents/signature_check.h"

#include <sodium.h>

#include "boundary/view_check.h"
#include "signed_documents/update_envelope.h"
#include "zarn/update.h"

namespace zarn::core {

bool verifyEd25519(std::span<const uint8_t> publicKey, std::span<const uint8_t> signature,
                   std::span<const uint8_t> message) noexcept {
    // The C entry receives bare pointers and cannot tell how long the key and signature are, so a
    // short span has to be stopped here or libsodium would read past its end.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    return zarn_lib_verify_ed25519(publicKey.data(), signature.data(), message.data(), message.size()) == 1;
}

uint32_t updateSignatureStatus(bool verifierPresent, bool signatureValid, bool payloadIsObject,
                               int64_t payloadSchemaVersion, bool envelopeMatchesPayload,
                               std::span<const uint8_t> channelAuthorisation) noexcept {
    uint32_t facts = (verifierPresent ? uint32_t{ZARN_SIGNATURE_FACT_VERIFIER} : 0u) |
                     (signatureValid ? uint32_t{ZARN_SIGNATURE_FACT_VALID} : 0u) |
                     (payloadIsObject ? uint32_t{ZARN_SIGNATURE_FACT_PAYLOAD_OBJECT} : 0u) |
                     (envelopeMatchesPayload ? uint32_t{ZARN_SIGNATURE_FACT_ENVELOPE_MATCHES} : 0u);
    return zarn_lib_update_signature_status(facts, payloadSchemaVersion, channelAuthorisation.data(),
                                            channelAuthorisation.size());
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" int zarn_lib_verify_ed25519(const uint8_t* publicKey, const uint8_t* signature, const uint8_t* message,
                                       uint64_t messageLength) noexcept {
    if (publicKey == nullptr || signature == nullptr) return 0;
    if (messageLength > kSignedPayloadLimit || !viewWellFormed(message, messageLength)) return 0;
    // libsodium also refuses non-canonical and small-order keys and
    // non-canonical scalars, which plain RFC 8032 verification accepts.
    if (sodium_init() < 0) return 0;
    // Gives libsodium a real address for an empty message, whose pointer may be null. The length
    // stays 0, so this byte is not part of what is verified.
    static const uint8_t kEmpty = 0;
    const uint8_t* text = messageLength == 0 ? &kEmpty : message;
    // libsodium reports success as 0; the entry turns that into 1.
    return crypto_sign_verify_detached(signature, text, static_cast<unsigned long long>(messageLength), publicKey) ==
                   0
               ? 1
               : 0;
}

extern "C" uint32_t zarn_lib_update_signature_status(uint32_t facts, int64_t payloadSchemaVersion,
                                                     const uint8_t* channelAuthorisation,
                                                     uint64_t authorisationLength) noexcept {
    // The order decides which code wins when several facts fail: with no verifier the answer is 7
    // even if the signature bit is also missing. The schema version counts only once the signature
    // is valid.
    if ((facts & ZARN_SIGNATURE_FACT_VERIFIER) == 0) return 7;
    if ((facts & ZARN_SIGNATURE_FACT_VALID) == 0) return 3;
    if ((facts & ZARN_SIGNATURE_FACT_PAYLOAD_OBJECT) == 0 || payloadSchemaVersion != 2) return 4;
    if ((facts & ZARN_SIGNATURE_FACT_ENVELOPE_MATCHES) == 0) return 5;
    if (!viewWellFormed(channelAuthorisation, authorisationLength)) return 6;
    // One non-zero byte anywhere is enough for status 0. An empty authorisation skips the loop and
    // gets 6, as does one made up of zeros.
    for (uint64_t i = 0; i < authorisationLength; ++i)
        if (channelAuthorisation[i] != 0) return 0;
    return 6;
}
