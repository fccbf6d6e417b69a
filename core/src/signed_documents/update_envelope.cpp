/*
 * Decodes the envelope of a signed update in two layers. The C entry checks the caller's views,
 * decodes three base64url fields into a heap document and answers with a status and pointers into
 * that document. The C++ function checks those pointers and lengths again, copies the bytes into
 * its own vectors and then lets the document go. Signatures are only decoded here, not verified.
 */
#include "signed_documents/update_envelope.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "boundary/view_check.h"
#include "signed_documents/base64url.h"
#include "zarn/update.h"

// Owns the bytes that the returned views point into. Its vectors must not change while a caller
// still holds those views.
struct zarn_signed_document {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> keyId;
    std::vector<uint8_t> signature;
};

namespace zarn::core {
namespace {

constexpr uint64_t kKeyIdBytes = 32;
constexpr uint64_t kSignatureBytes = 64;

std::string_view asText(const char* data, uint64_t length) noexcept {
    return std::string_view(data, static_cast<size_t>(length));
}

// Lets unique_ptr release the handle through the C function that pairs with the decode entry.
struct DocumentRelease {
    void operator()(zarn_signed_document* document) const noexcept { zarn_lib_signed_document_free(document); }
};

}  // namespace

UpdateEnvelope decodeUpdateEnvelope(int64_t schemaVersion, std::string_view algorithm, std::string_view keyId,
                                    std::string_view signature, std::string_view signedPayload) {
    UpdateEnvelopeFields fields{schemaVersion,    algorithm.data(), algorithm.size(),     keyId.data(),
                                keyId.size(),     signature.data(), signature.size(),     signedPayload.data(),
                                signedPayload.size()};
    UpdateEnvelopeViews views{};
    // The handle must outlive the copies below, because `views` points into it. It is non-null for
    // unsupported or malformed envelopes too; null means bad views or no memory.
    std::unique_ptr<zarn_signed_document, DocumentRelease> handle(zarn_lib_update_envelope_decode(&fields, &views));
    if (!handle) throw std::runtime_error("Invalid signed update geometry");
    UpdateEnvelope envelope;
    envelope.status = views.status;
    // Such an envelope comes back with empty vectors and no exception, so callers have to look at
    // `status` before using the bytes.
    if (views.status != ZARN_ENVELOPE_DECODED) return envelope;
    if (views.payloadLength > kSignedPayloadLimit || (views.payload == nullptr && views.payloadLength != 0))
        throw std::runtime_error("Invalid signed document view");
    if (views.signature == nullptr || views.signatureLength != kSignatureBytes || views.keyId == nullptr ||
        views.keyIdLength != kKeyIdBytes)
        throw std::runtime_error("Invalid update signature view");
    envelope.payload.assign(views.payload, views.payload + views.payloadLength);
    envelope.signature.assign(views.signature, views.signature + views.signatureLength);
    envelope.keyId.assign(views.keyId, views.keyId + views.keyIdLength);
    return envelope;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" zarn_signed_document* zarn_lib_update_envelope_decode(const UpdateEnvelopeFields* fields,
                                                                 UpdateEnvelopeViews* views) noexcept {
    if (!slotWellFormed(fields) || !slotWellFormed(views)) return nullptr;
    // Writing the answer to `views` would otherwise overwrite the caller's constant input.
    if (viewsOverlap(fields, sizeof *fields, views, sizeof *views)) return nullptr;
    if (!viewWellFormed(fields->algorithm, fields->algorithmLength) ||
        !viewWellFormed(fields->keyId, fields->keyIdLength) ||
        !viewWellFormed(fields->signature, fields->signatureLength) ||
        !viewWellFormed(fields->signedPayload, fields->signedPayloadLength))
        return nullptr;
    try {
        auto document = std::make_unique<zarn_signed_document>();
        UpdateEnvelopeViews answer{};
        // The version is tested first, so the fields of an unknown schema are never decoded.
        if (fields->schemaVersion != 2) {
            answer.status = ZARN_ENVELOPE_UNSUPPORTED_SCHEMA;
        } else {
            // Stops at the first field that fails. Each maximum bounds the allocation: a key id of
            // 44 characters would decode to 33 bytes and is refused before memory is reserved.
            bool decoded =
                decodeBase64Url(asText(fields->keyId, fields->keyIdLength), kKeyIdBytes, document->keyId) &&
                decodeBase64Url(asText(fields->signature, fields->signatureLength), kSignatureBytes,
                                document->signature) &&
                decodeBase64Url(asText(fields->signedPayload, fields->signedPayloadLength), kSignedPayloadLimit,
                                document->payload);
            // The maximums above are only upper bounds, so exact sizes are tested here: 42
            // characters can decode to a 31-byte key id, which is malformed. The algorithm name
            // must match exactly, case included.
            bool wellSized = decoded && asText(fields->algorithm, fields->algorithmLength) == "ed25519" &&
                             document->keyId.size() == kKeyIdBytes &&
                             document->signature.size() == kSignatureBytes && !document->payload.empty();
            if (wellSized) {
                answer.status = ZARN_ENVELOPE_DECODED;
                // These pointers stay valid after `release()`, which hands over the document
                // without moving its vectors.
                answer.payload = document->payload.data();
                answer.payloadLength = document->payload.size();
                answer.signature = document->signature.data();
                answer.signatureLength = document->signature.size();
                answer.keyId = document->keyId.data();
                answer.keyIdLength = document->keyId.size();
            } else {
                // Fields decoded before the failure are wiped, and the views stay null with length
                // 0, so no partial data gets out.
                answer.status = ZARN_ENVELOPE_MALFORMED;
                *document = zarn_signed_document{};
            }
        }
        *views = answer;
        // From here the caller owns the document and must pass it to
        // `zarn_lib_signed_document_free`.
        return document.release();
    } catch (const std::bad_alloc&) {
        // An exception leaving this noexcept function would end the process, so lack of memory is
        // reported as null.
        return nullptr;
    }
}

// Null is accepted, since deleting a null pointer does nothing. Freeing a document ends the life
// of the views taken from it.
extern "C" void zarn_lib_signed_document_free(zarn_signed_document* document) noexcept { delete document; }
