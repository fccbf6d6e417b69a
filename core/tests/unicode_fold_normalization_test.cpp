// The core's decomposition against outside data: Unicode's NormalizationTest
// lines and Node.js's NFD of every scalar value, carried in the fixture as
// digests of the expected results (see core/tools/generate_unicode_tables.mjs).
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_fold/unicode_fold.h"

namespace zarn::core {
namespace {

// Chooses the length by range and splits the value into six-bit groups: E9 gives C3 (C0 with the
// top bits 3) and A9 (80 with the low bits 29). Surrogates are not refused here; checkRange skips
// them.
std::string utf8(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// SHA-256 over each result followed by FF, the first 16 bytes in hex.
class ResultDigest {
public:
    ResultDigest() { crypto_hash_sha256_init(&state_); }
    void add(const std::string& result) {
        // FF cannot occur in valid UTF-8, so it marks where a result ends: without it ab, c and a,
        // bc would hash alike.
        static const unsigned char separator = 0xFF;
        crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(result.data()), result.size());
        crypto_hash_sha256_update(&state_, &separator, 1);
    }
    std::string hex() {
        unsigned char digest[crypto_hash_sha256_BYTES];
        // Finishing uses up the hash state, so an object gives one digest and has to be replaced
        // before it takes more results.
        crypto_hash_sha256_final(&state_, digest);
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < 16; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    crypto_hash_sha256_state state_;
};

// A file that cannot be opened gives an empty list, and the callers catch that with their checks
// on lines or ranges.
std::vector<std::string> fixtureLines() {
    std::ifstream in(std::string(ZARN_TEST_DATA_DIR) + "/unicode/normalization_nfd.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Checks one scalar range's decompositions against its digest, and that the
// fold sees no difference between a code point and its decomposition.
void checkRange(const std::string& line, bool foldInvariance) {
    // Skips the tag letter and its space; the rest is the first and last code point in hex, both
    // included, and the digest.
    std::istringstream fields(line.substr(2));
    std::string first, last, expected;
    fields >> first >> last >> expected;
    ResultDigest digest;
    for (uint32_t cp = std::stoul(first, nullptr, 16); cp <= std::stoul(last, nullptr, 16); ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string source = utf8(cp);
        std::string nfd = canonical_decompose(source);
        digest.add(nfd);
        if (foldInvariance) {
            // Run only for the ranges tagged t. In a helper this ASSERT returns from checkRange
            // only, so a mismatch skips the digest check but the test goes on to the next line.
            ASSERT_EQ(fold_bytes(source), fold_bytes(nfd)) << "U+" << std::hex << cp;
        }
    }
    EXPECT_EQ(digest.hex(), expected) << line;
}

TEST(UnicodeFoldNormalization, DecomposesLikeNormalizationTest) {
    ASSERT_EQ(sodium_init() < 0, false);
    std::vector<std::string> lines = fixtureLines();
    ASSERT_FALSE(lines.empty()) << "fixture missing";
    size_t ranges = 0, sequences = 0;
    ResultDigest block;
    std::string blockStart;
    // Lines tagged t stand by themselves. Lines tagged s add to the running block until a d line
    // compares its digest and starts a new block, so file order matters. Lines tagged n are passed
    // over here.
    for (const std::string& line : lines) {
        if (line.starts_with("t ")) {
            checkRange(line, true);
            ++ranges;
        } else if (line.starts_with("s ")) {
            std::istringstream fields(line.substr(2));
            std::string source;
            for (std::string cp; fields >> cp;) source += utf8(std::stoul(cp, nullptr, 16));
            std::string nfd = canonical_decompose(source);
            block.add(nfd);
            EXPECT_EQ(fold_bytes(source), fold_bytes(nfd)) << line;
            // A digest shows only that something in the block differs, so the first line is kept
            // to say where to look.
            if (blockStart.empty()) blockStart = line;
            ++sequences;
        } else if (line.starts_with("d ")) {
            EXPECT_EQ(block.hex(), line.substr(2)) << "block from " << blockStart;
            block = ResultDigest();
            blockStart.clear();
        }
    }
    EXPECT_GT(ranges, 0u);
    EXPECT_GT(sequences, 0u);
    EXPECT_TRUE(blockStart.empty()) << "sequences without a digest";
}

TEST(UnicodeFoldNormalization, DecomposesEveryScalarLikeUnicode17) {
    ASSERT_EQ(sodium_init() < 0, false);
    size_t ranges = 0;
    for (const std::string& line : fixtureLines()) {
        if (!line.starts_with("n ")) continue;
        checkRange(line, false);
        ++ranges;
    }
    // One n line for each 4096 code points: 110000 / 1000 in hex is 110, or 272 ranges.
    EXPECT_EQ(ranges, 0x110000u / 0x1000u);
}

}  // namespace
}  // namespace zarn::core
