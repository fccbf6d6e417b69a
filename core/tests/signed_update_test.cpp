/*
 * Follows a signed update from its envelope to the hand-over. Text fields are decoded to bytes,
 * the Ed25519 signature is checked over the decoded payload, and the outcome is joined with other
 * facts into one status code. Further tests cover the manifest's versions, sizes, digests and
 * artifact choice, then the transaction record and the state after a restart. libsodium produces
 * keys, signatures and encodings as the reference. Result codes depend on the order of the checks,
 * so several rows break more than one thing at once.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "signed_documents/signature_check.h"
#include "signed_documents/update_envelope.h"
#include "update_artifacts/update_manifest.h"
#include "update_artifacts/update_transaction.h"
#include "update_artifacts/version_text.h"
#include "zarn/update.h"

namespace zarn::core {
namespace {

// Decodes hex test data with libsodium. Without an end pointer, sodium_hex2bin reports an error
// for a character it cannot parse, so a typing mistake in a table shows up as a failed expectation
// here. That failure is not fatal; the test goes on with the bytes that were written.
std::vector<uint8_t> fromHex(const std::string& hex) {
    // An empty vector may have a null data pointer, so an empty message skips the decoder.
    if (hex.empty()) return {};
    std::vector<uint8_t> bytes(hex.size() / 2);
    size_t written = 0;
    EXPECT_EQ(sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &written, nullptr), 0);
    bytes.resize(written);
    return bytes;
}

// libsodium's own encoder, as an outside reference for our decoder.
std::string base64Url(const std::vector<uint8_t>& bytes) {
    // The length from libsodium includes the closing NUL: 32 bytes need 43 characters, and the
    // call returns 44.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Cuts the NUL off again, which would otherwise count as a character of the text and make
    // every decode fail.
    text.resize(text.find('\0'));
    return text;
}

// RFC 8032, section 7.1: TEST 1, 2, 3 and SHA(abc).
struct Rfc8032Vector {
    const char* name;
    // This is the 32-byte seed, not libsodium's 64-byte secret key; crypto_sign_seed_keypair
    // expands it.
    const char* secretKey;
    const char* publicKey;
    const char* message;
    // 128 hex digits: the first 64 are the point R, the last 64 the scalar S with its lowest byte
    // first. The edge cases below cut the text at these places.
    const char* signature;
};
// Other tests pick rows by index, 0, 1 and 2, so new vectors belong at the end.
const Rfc8032Vector kRfc8032[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
     "0e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
     "d9bef1177331a704"},
};

// The entry point gets no length for the key or the signature, so callers must pass at least 32
// and 64 bytes; a shorter vector would be read past its end.
int verify(const std::vector<uint8_t>& key, const std::vector<uint8_t>& signature, const std::vector<uint8_t>& message) {
    return zarn_lib_verify_ed25519(key.data(), signature.data(), message.data(), message.size());
}

TEST(Ed25519, Rfc8032Vectors) {
    // sodium_init returns 1 when the library is already initialised and -1 on failure, so 0 would
    // be too strict a check.
    ASSERT_GE(sodium_init(), 0);
    for (const Rfc8032Vector& v : kRfc8032) {
        SCOPED_TRACE(v.name);
        std::vector<uint8_t> key = fromHex(v.publicKey);
        std::vector<uint8_t> signature = fromHex(v.signature);
        // TEST 1 has an empty message, whose data pointer may be null; with length 0 that must
        // still verify.
        std::vector<uint8_t> message = fromHex(v.message);
        // The table itself is checked: the key and the signature follow from the secret.
        uint8_t derivedKey[crypto_sign_PUBLICKEYBYTES];
        uint8_t secret[crypto_sign_SECRETKEYBYTES];
        // The temporary vector lives until the end of the full expression, so its pointer stays
        // valid for the call.
        crypto_sign_seed_keypair(derivedKey, secret, fromHex(v.secretKey).data());
        EXPECT_EQ(std::vector<uint8_t>(derivedKey, derivedKey + 32), key);
        uint8_t signed_[crypto_sign_BYTES];
        crypto_sign_detached(signed_, nullptr, message.data(), message.size(), secret);
        // Ed25519 signing is deterministic, so a fresh signature must equal the one in the table
        // byte for byte.
        EXPECT_EQ(std::vector<uint8_t>(signed_, signed_ + 64), signature);

        EXPECT_EQ(verify(key, signature, message), 1);
        EXPECT_TRUE(verifyEd25519(key, signature, message));
        // One flipped bit in each of the 64 bytes reaches both R and S, so a verifier that ignored
        // part of either would be caught.
        for (size_t i = 0; i < signature.size(); ++i) {
            std::vector<uint8_t> damaged = signature;
            damaged[i] ^= 0x01;
            ASSERT_EQ(verify(key, damaged, message), 0) << "signature bit flipped in byte " << i;
        }
        std::vector<uint8_t> otherMessage = message;
        // An added zero byte changes nothing but the length and one byte of value 0; for TEST 1
        // the empty message becomes a single zero.
        otherMessage.push_back(0);
        EXPECT_EQ(verify(key, signature, otherMessage), 0);
    }
}

TEST(Ed25519, RefusesEdgeCasesOfTheEncoding) {
    const std::string key1 = kRfc8032[0].publicKey;
    const std::string sig1 = kRfc8032[0].signature;
    const std::string zero32(64, '0');
    // The neutral point has y = 1, written lowest byte first: 01 and then 31 zero bytes.
    const std::string identity = "01" + std::string(62, '0');
    struct Case {
        const char* name;
        std::string key, message, signature;
    };
    // With the neutral point as key and as R, and S zero, the verification equation holds for
    // whatever message is given, so those rows pass unless small-order points are refused
    // explicitly. The p + 1 row spells the same point with an unreduced y, which must not get
    // round that refusal. In the row with top bits set, 126 digits keep 63 bytes and "ff" replaces
    // the last byte of S.
    const Case cases[] = {
        // S + L verifies under a scalar check that reduces modulo L first.
        {"scalar not reduced (S + L)", key1, "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fbf29380d25bf5f0595b"
         "be24655141438e7a101b"},
        {"scalar with its top bits set", key1, "", sig1.substr(0, 126) + "ff"},
        {"small-order key with identity R and zero S", identity, "", identity + zero32},
        {"small-order key, any message", identity, "616263", identity + zero32},
        {"all-zero key and signature", zero32, "", zero32 + zero32},
        {"key that is not a curve point", "02" + std::string(62, '0'), "", sig1},
        {"key with y not reduced (p + 1)", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "",
         identity + zero32},
        {"key of another vector", kRfc8032[1].publicKey, "", sig1},
        {"R of the signature zeroed", key1, "", zero32 + sig1.substr(64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify(fromHex(c.key), fromHex(c.signature), fromHex(c.message)), 0);
    }
}

TEST(Ed25519, MessageLimitAndMissingPointers) {
    uint8_t key[32], secret[64], signature[64];
    crypto_sign_seed_keypair(key, secret, fromHex(kRfc8032[0].secretKey).data());
    // Both messages carry a correct signature, so the refusal of the second comes from the length
    // limit alone: 262144 bytes is the last accepted size.
    for (size_t length : {size_t{262144}, size_t{262145}}) {
        std::vector<uint8_t> message(length, 'x');
        crypto_sign_detached(signature, nullptr, message.data(), message.size(), secret);
        EXPECT_EQ(zarn_lib_verify_ed25519(key, signature, message.data(), message.size()), length == 262144 ? 1 : 0)
            << length;
    }
    EXPECT_EQ(zarn_lib_verify_ed25519(nullptr, signature, nullptr, 0), 0);
    EXPECT_EQ(zarn_lib_verify_ed25519(key, nullptr, nullptr, 0), 0);
    // A null message is allowed with length 0 but not with length 5, which would be read through
    // the null pointer.
    EXPECT_EQ(zarn_lib_verify_ed25519(key, signature, nullptr, 5), 0);
}

TEST(UpdateEnvelope, DecodesAndRefusesFields) {
    const std::vector<uint8_t> key32(32, 0x11), sig64(64, 0x22);
    // 256 bits fill 42 characters of 6 bits and leave 4 for the last one, whose two lowest bits
    // are unused and must be zero.
    const std::string keyText = base64Url(key32);  // 43 characters
    const std::string sigText = base64Url(sig64);
    const std::string payloadText = base64Url({'{', '}'});
    ASSERT_EQ(keyText.size(), 43u);
    struct Case {
        const char* name;
        int64_t schema;
        std::string algorithm, keyId, signature, payload;
        // 0 means decoded, 1 a wrong schema version and 2 a bad field. The version is judged
        // first, so version 3 with broken fields still gives 1.
        uint32_t status;
    };
    // Each key must have exactly one spelling: ending in "B" sets an unused bit and is refused, as
    // are padding and the standard alphabet. "AAAAA" leaves one character over, and its 6 bits
    // cannot form a byte. The payload limit of 262144 bytes is the one the signature check has, so
    // the largest payload that decodes can also be verified.
    const Case cases[] = {
        {"well formed", 2, "ed25519", keyText, sigText, payloadText, 0},
        {"schema version 1", 1, "ed25519", keyText, sigText, payloadText, 1},
        {"schema version 3 with broken fields", 3, "x", "", "", "", 1},
        {"algorithm with a capital E", 2, "Ed25519", keyText, sigText, payloadText, 2},
        {"key id of 44 characters", 2, "ed25519", keyText + "A", sigText, payloadText, 2},
        {"key id of 33 bytes", 2, "ed25519", base64Url(std::vector<uint8_t>(33, 1)), sigText, payloadText, 2},
        {"key id of 31 bytes", 2, "ed25519", base64Url(std::vector<uint8_t>(31, 1)), sigText, payloadText, 2},
        {"key id with padding", 2, "ed25519", keyText + "=", sigText, payloadText, 2},
        {"key id in the standard alphabet", 2, "ed25519", "+" + keyText.substr(1), sigText, payloadText, 2},
        {"unused bits of the last character set", 2, "ed25519", keyText.substr(0, 42) + "B", sigText, payloadText,
         2},
        {"signature of 63 bytes", 2, "ed25519", keyText, base64Url(std::vector<uint8_t>(63, 2)), payloadText, 2},
        {"empty payload", 2, "ed25519", keyText, sigText, "", 2},
        {"payload text of length 1 modulo 4", 2, "ed25519", keyText, sigText, "AAAAA", 2},
        {"payload of exactly 262144 bytes", 2, "ed25519", keyText, sigText,
         base64Url(std::vector<uint8_t>(262144, 'a')), 0},
        {"payload of 262145 bytes", 2, "ed25519", keyText, sigText, base64Url(std::vector<uint8_t>(262145, 'a')), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateEnvelope envelope = decodeUpdateEnvelope(c.schema, c.algorithm, c.keyId, c.signature, c.payload);
        EXPECT_EQ(envelope.status, c.status);
        if (c.status != 0) {
            // A refused envelope hands out no payload, so a caller that overlooks the status finds
            // nothing to use.
            EXPECT_TRUE(envelope.payload.empty());
            continue;
        }
        EXPECT_EQ(envelope.keyId, key32);
        EXPECT_EQ(envelope.signature, sig64);
    }
}

TEST(UpdateEnvelope, SignedManifestVerifiesEndToEnd) {
    uint8_t key[32], secret[64], signature[64];
    crypto_sign_seed_keypair(key, secret, fromHex(kRfc8032[2].secretKey).data());
    const std::string manifest = R"({"schemaVersion":2,"product":"zarn","channel":"stable","version":"2026.1.12.1"})";
    // The signature covers these exact bytes. Parsing the JSON and writing it again could change
    // spacing or order and break the verification.
    std::vector<uint8_t> payload(manifest.begin(), manifest.end());
    crypto_sign_detached(signature, nullptr, payload.data(), payload.size(), secret);
    // The key id is deliberately not the public key: decoding returns it as plain bytes, and the
    // key to verify with is supplied separately below.
    std::vector<uint8_t> keyId(32, 0x5A);

    UpdateEnvelope envelope = decodeUpdateEnvelope(2, "ed25519", base64Url(keyId),
                                                   base64Url(std::vector<uint8_t>(signature, signature + 64)),
                                                   base64Url(payload));
    ASSERT_EQ(envelope.status, 0u);
    EXPECT_EQ(envelope.payload, payload);
    // Verification runs on the decoded signature and payload, not on the originals, so a decoding
    // error would fail here as well.
    bool valid = verifyEd25519(std::span<const uint8_t>(key, 32), envelope.signature, envelope.payload);
    EXPECT_TRUE(valid);
    // One non-zero byte is enough to count as authorised.
    const uint8_t authorised[] = {0, 1};
    EXPECT_EQ(updateSignatureStatus(true, valid, true, 2, true, authorised), 0u);
}

TEST(UpdateEnvelope, RefusesBrokenCalls) {
    UpdateEnvelopeViews views{};
    // A null key id with length 43 is a broken view; the other texts are valid pointers.
    UpdateEnvelopeFields fields{2, "ed25519", 7, nullptr, 43, "", 0, "", 0};
    EXPECT_EQ(zarn_lib_update_envelope_decode(&fields, &views), nullptr) << "null key id with a length";
    // Null with length 0 is a valid empty view, so the two calls below are refused for their own
    // missing argument and not for the key id.
    fields.keyIdLength = 0;
    EXPECT_EQ(zarn_lib_update_envelope_decode(nullptr, &views), nullptr);
    EXPECT_EQ(zarn_lib_update_envelope_decode(&fields, nullptr), nullptr);
    // The views start 8 bytes into the fields, so writing the result would overwrite input still
    // in use. The buffer has room for both structs, which keeps the addresses inside one array,
    // and both start on a multiple of 8.
    alignas(8) unsigned char storage[sizeof(UpdateEnvelopeFields) + sizeof(UpdateEnvelopeViews)] = {};
    EXPECT_EQ(zarn_lib_update_envelope_decode(reinterpret_cast<UpdateEnvelopeFields*>(storage),
                                              reinterpret_cast<UpdateEnvelopeViews*>(storage + 8)),
              nullptr)
        << "overlapping";
    // Decoding returns null on refusal, so freeing null has to be harmless for callers that
    // release the result without looking.
    zarn_lib_signed_document_free(nullptr);
}

TEST(UpdateSignatureStatus, FirstFailedFactGivesTheCode) {
    // The non-zero byte stands last, so a check that looked at the first byte alone would fail.
    const std::vector<uint8_t> authorised = {0, 0, 3};
    const std::vector<uint8_t> zeros = {0, 0, 0};
    const std::vector<uint8_t> none;
    struct Case {
        const char* name;
        bool verifier, valid, object;
        int64_t schema;
        bool matches;
        // Rows share the three vectors above by pointer, and the loop dereferences it, so a row
        // may not leave it null.
        const std::vector<uint8_t>* authorisation;
        uint32_t code;
    };
    // The checks run in the order verifier 7, signature 3, object or schema 4, envelope match 5,
    // authorisation 6. In the second row everything fails and 7 wins; in the third the verifier is
    // present, so the bad signature gives 3 although later facts fail too.
    const Case cases[] = {
        {"all hold", true, true, true, 2, true, &authorised, 0},
        {"no verifier beats everything", false, false, false, 1, false, &zeros, 7},
        {"bad signature", true, false, false, 1, false, &zeros, 3},
        {"payload not an object", true, true, false, 2, true, &authorised, 4},
        {"payload schema version 1", true, true, true, 1, true, &authorised, 4},
        {"envelope mismatch", true, true, true, 2, false, &authorised, 5},
        {"authorisation bytes all zero", true, true, true, 2, true, &zeros, 6},
        {"empty authorisation", true, true, true, 2, true, &none, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateSignatureStatus(c.verifier, c.valid, c.object, c.schema, c.matches, *c.authorisation),
                  c.code);
    }
    // The four yes-or-no facts and the schema pass, so the missing authorisation bytes decide the
    // result; null with length 4 counts as not authorised and must not be read.
    EXPECT_EQ(zarn_lib_update_signature_status(0xF, 2, nullptr, 4), 6u);
}

TEST(VersionText, ClassicAndDatedShapes) {
    struct Case {
        const char* text;
        // Strict differs from loose in refusing leading zeros: "1.02.3" and "2026.1.012.001" pass
        // the loose check alone.
        bool loose, strict;
    };
    // Two shapes are accepted: three parts starting with a single digit, or four parts starting
    // with a year. "10.2.3" and "2026.1.1" fit neither. One closing line feed passes in both modes
    // and two do not, so a text can be valid without being equal to the same version without the
    // line feed.
    const Case cases[] = {
        {"1.2.3", true, true},           {"1.2.3\n", true, true},         {"1.2.3\n\n", false, false},
        {"2026.1.12.1", true, true},     {"2026.1.012.001", true, false}, {"2026.12.1.1", false, false},
        {"1.2", false, false},           {"1.2.3.4", false, false},       {"1..3", false, false},
        {"1.2.x", false, false},         {"1.02.3", true, false},         {"1.0.0", true, true},
        {"10.2.3", false, false},        {"2026.1.1", false, false},      {"1026.1.12.1", false, false},
        {"2026.1.12.1.", false, false},  {"", false, false},              {"1.", false, false},
        {"9999.9.9.9", true, true},      {"2026.1.12.-1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isVersionText(c.text, false), c.loose);
        EXPECT_EQ(isVersionText(c.text, true), c.strict);
    }
}

TEST(ArtifactNumbers, SizeFactsAndDigest) {
    const std::string digest(64, 'a');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // The size arrives as a double, so fractions, NaN and infinity have to be refused before
        // it is converted to an integer.
        double size;
        // All five bits must be set; 0x1E clears bit 0 and gives code 4.
        uint32_t facts;
        std::string sha;
        uint32_t code;
        // A refused size is reported as 0, but a good size survives a later failure: with a bad
        // digest the code is 4 and the size is still 100.
        uint64_t whole;
    };
    // The limit of 2^31 and the value one above it are both exact in a double, so the boundary is
    // tested without rounding. The digest must be 64 lower-case hex digits, with one closing line
    // feed allowed.
    const Case cases[] = {
        {"smallest", 1, 0x1F, digest, 0, 1},
        {"largest", 2147483648.0, 0x1F, digest, 0, 2147483648u},
        {"one past the largest", 2147483649.0, 0x1F, digest, 3, 0},
        {"zero", 0, 0x1F, digest, 3, 0},
        {"negative", -5, 0x1F, digest, 3, 0},
        {"fraction", 10.5, 0x1F, digest, 3, 0},
        {"not a number", nan, 0x1F, digest, 3, 0},
        {"infinity", inf, 0x1F, digest, 3, 0},
        {"a URL fact missing", 100, 0x1E, digest, 4, 100},
        {"digest in capitals", 100, 0x1F, std::string(64, 'A'), 4, 100},
        {"digest with a LF", 100, 0x1F, digest + "\n", 0, 100},
        {"digest one digit short", 100, 0x1F, digest.substr(1), 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateArtifactNumbers n = checkArtifactNumbers(c.size, c.facts, c.sha);
        EXPECT_EQ(n.code, c.code);
        EXPECT_EQ(n.size, c.whole);
    }
    // A null digest of length 0 is a bad digest, code 4, and not a crash.
    EXPECT_EQ(checkArtifactNumbers(1, 0x1F, std::string_view(nullptr, 0)).code, 4u);
    EXPECT_FALSE(zarn_lib_update_manifest_numbers(1, 0x1F, digest.data(), digest.size(), nullptr));
}

TEST(ArtifactSelect, FirstMatchingArtifact) {
    using List = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        List artifacts;
        std::string platform, architecture;
        bool manifestIsPackage;
        // Results from 0 up are positions in the list, -1 means no match, and -2 means the
        // manifest itself is the package.
        int64_t index;
    };
    // An empty platform or architecture in an artifact matches anything. The first row passes over
    // the windows entry at 0 and takes the wildcard at 1. The flag for -2 counts just for an empty
    // list: a list without a match gives -1 even when the flag is set.
    const Case cases[] = {
        {"wildcard after another platform", {{"windows", "x64"}, {"", ""}}, "linux", "x64", false, 1},
        {"exact match first", {{"linux", "x64"}, {"", ""}}, "linux", "x64", false, 0},
        {"architecture must match", {{"linux", "arm64"}}, "linux", "x64", false, -1},
        {"platform wildcard only", {{"", "x64"}}, "windows", "x64", false, 0},
        {"no match", {{"windows", "x64"}}, "linux", "x64", true, -1},
        {"empty list", {}, "linux", "x64", false, -1},
        {"empty list, manifest is the package", {}, "linux", "x64", true, -2},
        {"case matters", {{"Linux", "x64"}}, "linux", "x64", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectUpdateArtifact(c.artifacts, c.platform, c.architecture, c.manifestIsPackage), c.index);
    }
    // A null platform of length 3 makes the view unusable; the answer is the same -1 as for no
    // match.
    UpdateArtifactView broken{nullptr, 3, "", 0};
    EXPECT_EQ(zarn_lib_update_artifact_select(&broken, 1, "linux", 5, "x64", 3, false), -1);
}

TEST(ManifestIdentity, ProductChannelAndVersions) {
    struct Case {
        const char* name;
        std::string product, channel, expected, version, minimum;
        uint32_t facts, code;
    };
    // Code 1 stands for product, channel or version, code 2 for the facts or the minimum version.
    // Both versions must pass the strict form, so "2026.1.012.1" gives 1 and "1.00.0" gives 2. The
    // three fact bits are needed together; 3 lacks bit 2.
    const Case cases[] = {
        {"all hold", "zarn", "stable", "stable", "2026.1.12.1", "1.0.0", 7, 0},
        {"other product", "Zarn", "stable", "stable", "2026.1.12.1", "1.0.0", 7, 1},
        {"other channel", "zarn", "beta", "stable", "2026.1.12.1", "1.0.0", 7, 1},
        {"loose version", "zarn", "stable", "stable", "2026.1.012.1", "1.0.0", 7, 1},
        {"a fact missing", "zarn", "stable", "stable", "2026.1.12.1", "1.0.0", 3, 2},
        {"loose minimum version", "zarn", "stable", "stable", "2026.1.12.1", "1.00.0", 7, 2},
        {"missing minimum version", "zarn", "stable", "stable", "1.2.3", "", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkManifestIdentity(c.product, c.channel, c.expected, c.version, c.minimum, c.facts), c.code);
    }
}

TEST(UpdateTransaction, ValidatesTheRecord) {
    const std::string digest(64, 'c');
    struct Case {
        const char* name;
        std::string installed, target, sha, state;
        uint64_t size;
        int64_t schema;
        uint32_t facts;
        bool valid;
    };
    // The record is judged more loosely than the manifest: leading zeros and one closing line feed
    // pass in the versions, and the digest may end in a line feed too. The state must match one of
    // its three words exactly, so there a line feed is fatal. 8192 is the last accepted size, and
    // facts 5 and 3 each lack one of the three required bits.
    const Case cases[] = {
        {"valid", "1.2.3", "2026.1.12.1", digest, "handoff-pending", 300, 1, 7, true},
        {"cancelled", "1.2.3", "1.2.4", digest, "cancelled", 300, 1, 7, true},
        {"startup-confirmed", "1.2.3", "1.2.4", digest, "startup-confirmed", 300, 1, 7, true},
        {"loose versions with LF", "2026.1.012.1\n", "1.02.3\n", digest + "\n", "cancelled", 300, 1, 7, true},
        {"8192 bytes", "1.2.3", "1.2.4", digest, "cancelled", 8192, 1, 7, true},
        {"8193 bytes", "1.2.3", "1.2.4", digest, "cancelled", 8193, 1, 7, false},
        {"state with a LF", "1.2.3", "1.2.4", digest, "handoff-pending\n", 300, 1, 7, false},
        {"unknown state", "1.2.3", "1.2.4", digest, "done", 300, 1, 7, false},
        {"schema version 2", "1.2.3", "1.2.4", digest, "cancelled", 300, 2, 7, false},
        {"linked file", "1.2.3", "1.2.4", digest, "cancelled", 300, 1, 5, false},
        {"not read completely", "1.2.3", "1.2.4", digest, "cancelled", 300, 1, 3, false},
        {"bad target version", "1.2.3", "1.2", digest, "cancelled", 300, 1, 7, false},
        {"bad digest", "1.2.3", "1.2.4", "abc", "cancelled", 300, 1, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record holds pointers into the row's strings, which outlive the call. The texts go
        // in by position as pointer and length, so two swapped pairs would still compile.
        UpdateTransactionRecord record{c.installed.data(), c.installed.size(), c.target.data(), c.target.size(),
                                       c.sha.data(),       c.sha.size(),       c.state.data(),  c.state.size(),
                                       c.size,             c.schema,           c.facts};
        EXPECT_EQ(validateUpdateTransaction(record), c.valid);
    }
    EXPECT_FALSE(zarn_lib_update_transaction_validate(nullptr));
}

TEST(UpdateHandoff, StateAndRecovery) {
    struct Case {
        std::string state, target, running;
        uint32_t mode, code;
    };
    // Mode 1 asks whether a hand-over is pending: 1 if so, 0 if not. Mode 2 compares the target
    // with the running version: 2 when equal, 3 when they differ, 0 when nothing is pending. Modes
    // 0 and 3 give 4 whatever the state. The versions are compared as plain text, so "1.2.4\n"
    // against "1.2.4" gives 3.
    const Case cases[] = {
        {"handoff-pending", "1.2.4", "1.2.3", 1, 1}, {"handoff-pending", "1.2.4", "1.2.4", 2, 2},
        {"handoff-pending", "1.2.4", "1.2.3", 2, 3}, {"handoff-pending", "1.2.4\n", "1.2.4", 2, 3},
        {"cancelled", "1.2.4", "1.2.3", 2, 0},       {"", "1.2.4", "1.2.3", 1, 0},
        {"handoff-pending", "1.2.4", "1.2.3", 0, 4}, {"cancelled", "1.2.4", "1.2.3", 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state + " mode " + std::to_string(c.mode));
        EXPECT_EQ(updateHandoffState(c.state, c.target, c.running, c.mode), c.code);
    }
    // Mode 1 is valid, so the 4 comes from the broken state text: null with length 3.
    EXPECT_EQ(zarn_lib_update_handoff_state(nullptr, 3, "", 0, "", 0, 1), 4u);

    const std::string digest(64, 'f');
    EXPECT_TRUE(checkRecoveryBinding(0x3F, digest));
    EXPECT_TRUE(checkRecoveryBinding(0x3F, digest + "\n"));
    // All six fact bits are required; 0x1F lacks bit 5 and is refused although the digest is good.
    EXPECT_FALSE(checkRecoveryBinding(0x1F, digest));
    // Capital hex digits are refused, so a digest has to be in lower case before it reaches this
    // check.
    EXPECT_FALSE(checkRecoveryBinding(0x3F, std::string(64, 'F')));
    EXPECT_FALSE(checkRecoveryBinding(0x3F, ""));
}

}  // namespace
}  // namespace zarn::core
