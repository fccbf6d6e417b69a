/*
 * Checks the conversion of UTF-8 text to a native path from both sides. Accepted text must come
 * back with its bytes unchanged, with no normalising of separators or dots. Refused text must
 * carry both a refusal and an error code, and must also surface as an exception when the caller
 * asks for one.
 */
#include "zarn/platform/native_path.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace zarn::platform {
namespace {

TEST(NativePath, PassesCheckedUtf8ThroughByteForByte) {
    const std::string kept[] = {
        "/Media/Song.mp3", "a\\b.mp3", "Caf\xC3\xA9/\xE2\x99\xAA.cdg", "\xF0\x9F\x8E\xA4", "", "relative/./x",
    };
    for (const std::string& text : kept) {
        Result<std::filesystem::path> path = nativePathFromUtf8(text);
        ASSERT_TRUE(path.ok()) << text;
        EXPECT_EQ(path->native(), text);
    }
    // FF occurs nowhere in UTF-8, C0 AF spells a slash in two bytes, ED A0 80 would be U+D800, E2
    // 99 lacks its third byte, and F4 90 80 80 would be U+110000, one past the last code point.
    const std::string refused[] = {
        "/tmp/\xFF", "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "truncated \xE2\x99", "above \xF4\x90\x80\x80",
    };
    for (const std::string& text : refused) {
        Result<std::filesystem::path> path = nativePathFromUtf8(text);
        ASSERT_FALSE(path.ok()) << text;
        EXPECT_EQ(path.error().refusal(), Refusal::NotUtf8);
        EXPECT_EQ(path.error().code(), EILSEQ);
    }
    // Code that reports failures as exceptions gets the same code and text.
    try {
        (void)nativePathFromUtf8("/tmp/\xFF").valueOrThrow();
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::illegal_byte_sequence);
        EXPECT_NE(std::string(error.what()).find("Path is not valid UTF-8"), std::string::npos);
    }
}

}  // namespace
}  // namespace zarn::platform
