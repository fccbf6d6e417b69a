/*
 * Wraps zarn_lib_boundary_check for C++ callers. Every wrapper goes through check, which turns a
 * refusal into a recorded rejection and an exception. On top of that, flag insists that a
 * yes-or-no answer is 0 or 1, while the tag length and the name offset are held to ranges of their
 * own. A caller thus gets an answer its mode can give, or an exception.
 */
#include "media_header/media_header_checks.h"

#include <array>

#include "boundary/boundary_rejection.h"
#include "settings/boundary_admission_error.h"
#include "zarn/media_header.h"

namespace zarn::core {
namespace {

// The largest tag length a synch-safe size can give: 2^28 - 1 plus the header.
constexpr uint64_t kLargestId3TagLength = (uint64_t{1} << 28) - 1 + 10;

// The target's number is passed on as the mode, so BoundaryTarget and the ZARN_CHECK values must
// agree.
uint64_t check(BoundaryTarget mode, std::string_view first, std::string_view second = {},
               const uint8_t* classTable = nullptr) {
    uint64_t answer = 0;
    AdmissionResult result = zarn_lib_boundary_check(static_cast<uint32_t>(mode), first.data(), first.size(),
                                                     second.data(), second.size(), classTable, &answer);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(mode, result.reason, result.offset, first.size(), result.expected, result.actual);
        throwBoundaryAdmissionFailed();
    }
    return answer;
}

[[noreturn]] void refuseAnswer(BoundaryTarget mode, uint64_t length, uint64_t expected, uint64_t answer) {
    recordBoundaryRejection(mode, ZARN_REASON_SIZE_LIMIT, 0, length, expected, answer);
    throwBoundaryAdmissionFailed();
}

bool flag(BoundaryTarget mode, std::string_view first, std::string_view second = {},
          const uint8_t* classTable = nullptr) {
    uint64_t answer = check(mode, first, second, classTable);
    if (answer > 1) refuseAnswer(mode, first.size(), 1, answer);
    return answer == 1;
}

// Bytes outside the three ranges keep class 0, so a name with a non-ASCII byte is not taken for a
// catalogue code.
std::array<uint8_t, 256> letterAndDigitClasses() noexcept {
    std::array<uint8_t, 256> classes{};
    for (int c = '0'; c <= '9'; ++c) classes[c] = ZARN_CLASS_DIGIT;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = ZARN_CLASS_LETTER;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = ZARN_CLASS_LETTER;
    return classes;
}

}  // namespace

bool isMpegFrameHeader(std::string_view fourBytes) { return flag(BoundaryTarget::MpegFrameHeader, fourBytes); }

uint64_t id3TagLength(std::string_view tenBytes) {
    uint64_t answer = check(BoundaryTarget::Id3TagSize, tenBytes);
    // 0 means no tag, and a real length includes the ten header bytes, so 1 to 9 cannot occur. The
    // upper end is 268435465.
    if ((answer >= 1 && answer <= 9) || answer > kLargestId3TagLength)
        refuseAnswer(BoundaryTarget::Id3TagSize, tenBytes.size(), kLargestId3TagLength, answer);
    return answer;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view word) {
    return flag(BoundaryTarget::ByteSequenceSearch, text, word);
}

uint64_t fileNameStart(std::string_view path) {
    uint64_t offset = check(BoundaryTarget::FileNameStart, path);
    // An offset equal to the size is allowed: "music/" has six bytes and answers 6, an empty file
    // name.
    if (offset > path.size()) refuseAnswer(BoundaryTarget::FileNameStart, path.size(), path.size(), offset);
    return offset;
}

bool looksLikeCatalogueCode(std::string_view name) {
    const std::array<uint8_t, 256> classes = letterAndDigitClasses();
    return flag(BoundaryTarget::CharacterClasses, name, {}, classes.data());
}

bool hasMp4FileTypeBox(std::string_view leadingBytes) { return flag(BoundaryTarget::MediaHeader, leadingBytes); }

}  // namespace zarn::core
