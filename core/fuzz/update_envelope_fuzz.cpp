// Any bytes as a signed update envelope: a decoded envelope has the exact
// sizes and its bytes encode back to the very texts given (one accepted
// text per byte string), every encoded byte string is accepted, and the
// handle is released on every path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/update.h"

namespace {

std::string encode(const uint8_t* bytes, size_t n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < n; ++i) {
        bits = (bits << 8) | bytes[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            text.push_back(alphabet[(bits >> held) & 63]);
        }
    }
    if (held > 0) text.push_back(alphabet[(bits << (6 - held)) & 63]);
    return text;
}

std::string encode(const std::string& bytes) {
    return encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct Decoded {
    UpdateEnvelopeViews views{};
    bool ok = false;
};

Decoded decode(int64_t schema, const std::string& algorithm, const std::string& keyId, const std::string& signature,
               const std::string& payload) {
    const UpdateEnvelopeFields fields{schema,           algorithm.data(), algorithm.size(), keyId.data(),
                                      keyId.size(),     signature.data(), signature.size(), payload.data(),
                                      payload.size()};
    Decoded d;
    zarn_signed_document* document = zarn_lib_update_envelope_decode(&fields, &d.views);
    if (document == nullptr) std::abort();
    const UpdateEnvelopeViews& v = d.views;
    if (v.status > ZARN_ENVELOPE_MALFORMED) std::abort();
    if (v.status != ZARN_ENVELOPE_DECODED) {
        if (v.payloadLength != 0 || v.signatureLength != 0 || v.keyIdLength != 0) std::abort();
        if (schema != 2 && v.status != ZARN_ENVELOPE_UNSUPPORTED_SCHEMA) std::abort();
    } else {
        if (schema != 2 || algorithm != "ed25519" || v.keyIdLength != 32 || v.signatureLength != 64 ||
            v.payloadLength < 1 || v.payloadLength > 262144)
            std::abort();
        if (encode(v.keyId, v.keyIdLength) != keyId || encode(v.signature, v.signatureLength) != signature ||
            encode(v.payload, v.payloadLength) != payload)
            std::abort();
        d.ok = true;
    }
    zarn_lib_signed_document_free(document);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const int64_t schema = (mode & 0x70) == 0x70 ? static_cast<int8_t>(mode) : 2;
    const std::string key = encode(std::string(32, '\x11')), signature = encode(std::string(64, '\x22'));
    if (mode & 1) {
        // The rest is the payload's bytes: their encoding must be accepted.
        const Decoded d = decode(schema, "ed25519", key, signature, encode(rest));
        if (schema == 2 && !rest.empty() && !d.ok) std::abort();
        return 0;
    }
    if (mode & 2) {
        decode(schema, "ed25519", key, signature, rest);  // a payload text
        return 0;
    }
    // Four texts split at '|': algorithm, key id, signature, payload.
    std::vector<std::string> parts(4);
    size_t field = 0;
    for (char c : rest) {
        if (c == '|' && field < 3) ++field;
        else parts[field].push_back(c);
    }
    decode(schema, parts[0], parts[1], parts[2], parts[3]);
    return 0;
}
