/* Signed update envelopes and update records.
 *
 * The update client decodes a signed manifest's envelope, verifies its
 * Ed25519 signature against a key of its trust list, turns the facts into
 * one status, checks the chosen artifact's numbers and identity, and keeps
 * a small transaction record so that an interrupted update is repaired at
 * the next start. Each byte-level decision on that road is one entry here.
 * The caller owns the JSON parsing, the trust list and the file system.
 *
 * All entries are stateless and thread-safe and answer codes; none throws.
 * Texts are byte views (pointer and length). The only result that owns
 * memory is the decoded envelope: free it with zarn_lib_signed_document_free. */
#ifndef ZARN_UPDATE_H
#define ZARN_UPDATE_H

#include <stdbool.h>
#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* --- Envelope and signature ------------------------------------------- */

enum {
    ZARN_ENVELOPE_DECODED = 0,
    ZARN_ENVELOPE_UNSUPPORTED_SCHEMA = 1, /* schema version is not 2 */
    ZARN_ENVELOPE_MALFORMED = 2           /* a field is not what it must be */
};

typedef struct UpdateEnvelopeFields {
    int64_t schemaVersion;
    const char* algorithm;     uint64_t algorithmLength;     /* exactly "ed25519" */
    const char* keyId;         uint64_t keyIdLength;         /* base64url of 32 bytes */
    const char* signature;     uint64_t signatureLength;     /* base64url of 64 bytes */
    const char* signedPayload; uint64_t signedPayloadLength; /* base64url of 1 to 262144 bytes */
} UpdateEnvelopeFields;

typedef struct UpdateEnvelopeViews {
    uint32_t status; /* ZARN_ENVELOPE_*; the views are empty unless 0 */
    const uint8_t* payload;   uint64_t payloadLength;
    const uint8_t* signature; uint64_t signatureLength;
    const uint8_t* keyId;     uint64_t keyIdLength;
} UpdateEnvelopeViews;

typedef struct zarn_signed_document zarn_signed_document;

/* Decodes the envelope into a handle that owns the decoded bytes and fills
 * `views` (valid until the handle is freed). Null, with nothing written,
 * when a pointer is null, misaligned or wrapping, the two overlap, or a
 * text view is malformed. Base64url is read without padding and with the
 * unused low bits of the last character zero. */
ZARN_CORE_API zarn_signed_document* zarn_lib_update_envelope_decode(const UpdateEnvelopeFields* fields,
                                                                    UpdateEnvelopeViews* views) ZARN_NOEXCEPT;

/* Releases a decoded envelope; null is ignored. */
ZARN_CORE_API void zarn_lib_signed_document_free(zarn_signed_document* document) ZARN_NOEXCEPT;

/* 1 when `signature` is a valid Ed25519 signature (RFC 8032) of the message
 * under `publicKey`, else 0. Also 0, without verifying, for a null pointer
 * or a message above 262144 bytes, and for keys that are not canonical
 * curve points or have small order, and signatures whose scalar is not
 * canonical. */
ZARN_CORE_API int zarn_lib_verify_ed25519(const uint8_t* publicKey, const uint8_t* signature,
                                          const uint8_t* message, uint64_t messageLength) ZARN_NOEXCEPT;

enum {
    ZARN_SIGNATURE_FACT_VERIFIER = 1u << 0,        /* a verifier is present */
    ZARN_SIGNATURE_FACT_VALID = 1u << 1,           /* the signature is valid */
    ZARN_SIGNATURE_FACT_PAYLOAD_OBJECT = 1u << 2,  /* the payload is a JSON object */
    ZARN_SIGNATURE_FACT_ENVELOPE_MATCHES = 1u << 3 /* the envelope matches its payload */
};

/* The first failed test's code: 7 no verifier, 3 bad signature, 4 payload
 * not an object or its schemaVersion not 2, 5 envelope mismatch, 6 no
 * non-zero channel authorisation byte (also for an empty or malformed
 * view); 0 when all hold. */
ZARN_CORE_API uint32_t zarn_lib_update_signature_status(uint32_t facts, int64_t payloadSchemaVersion,
                                                        const uint8_t* channelAuthorisation,
                                                        uint64_t authorisationLength) ZARN_NOEXCEPT;

/* --- Artifacts and manifest identity ---------------------------------- */

typedef struct UpdateArtifactNumbers {
    uint32_t code; /* 0 usable, 3 bad size, 4 bad URL or digest */
    uint64_t size; /* the whole-number size; 0 with code 3 */
} UpdateArtifactNumbers;

/* Code 3 when `size` is not a whole number from 1 to 2147483648; else 4
 * when one of the five URL facts (bits 0 to 4 of `urlFacts`) is missing or
 * `sha256` is not 64 lower-case hex digits (one trailing LF allowed); else
 * 0. False, with nothing written, for a malformed view or slot. */
ZARN_CORE_API bool zarn_lib_update_manifest_numbers(double size, uint32_t urlFacts, const char* sha256,
                                                    uint64_t sha256Length,
                                                    UpdateArtifactNumbers* numbers) ZARN_NOEXCEPT;

typedef struct UpdateArtifactView {
    const char* platform;     uint64_t platformLength;     /* empty matches every platform */
    const char* architecture; uint64_t architectureLength; /* empty matches every architecture */
} UpdateArtifactView;

/* Index of the first artifact matching the platform and architecture; -1
 * when none does or a view is malformed; for an empty list -1, or -2 when
 * the manifest itself is the package. */
ZARN_CORE_API int64_t zarn_lib_update_artifact_select(const UpdateArtifactView* artifacts, uint64_t count,
                                                      const char* platform, uint64_t platformLength,
                                                      const char* architecture, uint64_t architectureLength,
                                                      bool manifestIsPackage) ZARN_NOEXCEPT;

/* 1 when a view is malformed, the product is not "zarn", the channel is not
 * the expected one or the version is not a strict version text; else 0
 * when the three facts (bits 0 to 2) hold and the minimum version is a
 * strict version text; else 2. */
ZARN_CORE_API uint32_t zarn_lib_update_manifest_identity(const char* product, uint64_t productLength,
                                                         const char* channel, uint64_t channelLength,
                                                         const char* expectedChannel, uint64_t expectedLength,
                                                         const char* version, uint64_t versionLength,
                                                         const char* minimumVersion, uint64_t minimumLength,
                                                         uint32_t facts) ZARN_NOEXCEPT;

/* --- Transaction record and recovery ---------------------------------- */

enum {
    ZARN_TRANSACTION_REGULAR_FILE = 1u << 0,
    ZARN_TRANSACTION_NOT_LINKED = 1u << 1,
    ZARN_TRANSACTION_READ_COMPLETELY = 1u << 2
};

typedef struct UpdateTransactionRecord {
    const char* installedVersion; uint64_t installedVersionLength;
    const char* targetVersion;    uint64_t targetVersionLength;
    const char* sha256;           uint64_t sha256Length;
    const char* state;            uint64_t stateLength;
    uint64_t fileSize;
    int64_t schemaVersion;
    uint32_t fileFacts; /* ZARN_TRANSACTION_* as the caller established them */
} UpdateTransactionRecord;

/* True only for a record of a regular, unlinked, completely read file of
 * at most 8192 bytes with schemaVersion 1, two version texts, a SHA-256
 * text and a state of "cancelled", "startup-confirmed" or "handoff-pending". */
ZARN_CORE_API bool zarn_lib_update_transaction_validate(const UpdateTransactionRecord* record) ZARN_NOEXCEPT;

/* 4 for a mode other than 1 or 2 or a malformed view; 0 unless the state is
 * "handoff-pending"; then 1 in mode 1, and in mode 2 either 2 (the target
 * version is the running one) or 3 (the update did not complete). */
ZARN_CORE_API uint32_t zarn_lib_update_handoff_state(const char* state, uint64_t stateLength,
                                                     const char* targetVersion, uint64_t targetLength,
                                                     const char* runningVersion, uint64_t runningLength,
                                                     uint32_t mode) ZARN_NOEXCEPT;

/* True only when all six facts (bits 0 to 5) about the recovery data hold
 * and the receipt digest is a SHA-256 text. */
ZARN_CORE_API bool zarn_lib_update_recovery_precheck(uint32_t facts, const char* receiptDigest,
                                                     uint64_t digestLength) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
