// Karaoke archive members: a library ZIP song, a restored event entry's pair,
// and a pair about to be played.
#include <cmath>
#include <cstring>

#include "boundary/view_check.h"
#include "record_admission/record_admission.h"
#include "text/utf8.h"

using namespace zarn::core;

namespace {

// Counted in bytes, like nameLength itself. It applies to both members under each kind.
constexpr uint64_t kNameLimit = 1024;
constexpr double kArchiveLimit = 536870912.0;
constexpr double kAudioLimit = 268435456.0;
constexpr double kGraphicsLimit = 67108864.0;
constexpr double kCrcLimit = 4294967295.0;

// Sizes and checksums arrive as doubles, so this is where they are shown to be whole numbers. NaN,
// infinities and negatives fail; zero and the limit itself pass. 1.5 fails because its floor is 1.
bool wholeWithin(double value, double limit) noexcept {
    return std::isfinite(value) && value >= 0 && value <= limit && std::floor(value) == value;
}

std::string_view nameOf(const ZarnArchiveMemberDescription& member) noexcept {
    return {member.name, static_cast<size_t>(member.nameLength)};
}

// Only ASCII letters are folded, so "a.ZIP" and a bare ".zip" both pass. The length test keeps the
// tail pointer from starting before the path.
bool endsWithZip(const char* path, uint64_t length) noexcept {
    if (length < 4) return false;
    const char* tail = path + length - 4;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return tail[0] == '.' && lower(tail[1]) == 'z' && lower(tail[2]) == 'i' && lower(tail[3]) == 'p';
}

}  // namespace

// Tests shared by the kinds run per member in the loop, then each kind adds its own. Kind 0 wants
// a .zip path and two different names, kind 1 accepts equal names, and kind 2 also wants different
// names, UTF-8, nonzero sizes and tighter limits.
extern "C" bool zarn_lib_archive_record_admit(const char* path, uint64_t pathLength,
                                              const ZarnArchiveMemberDescription* members, int32_t kind,
                                              int32_t wellFormed) noexcept {
    if (kind < 0 || kind > 2 || wellFormed != 1 || !viewWellFormed(path, pathLength)) return false;
    // Null and alignment are tested before members[i] is first read.
    if (members == nullptr || reinterpret_cast<uintptr_t>(members) % 8 != 0 ||
        !viewWellFormed(members, 2 * sizeof *members))
        return false;
    for (int i = 0; i < 2; ++i) {
        const ZarnArchiveMemberDescription& m = members[i];
        if (m.nameLength < 1 || m.nameLength > kNameLimit || m.name == nullptr || !viewWellFormed(m.name, m.nameLength))
            return false;
        if (!wholeWithin(m.size, kArchiveLimit)) return false;
        // Kind 1 lets a zero byte inside a name through.
        if (kind != 1 && std::memchr(m.name, 0, m.nameLength) != nullptr) return false;
        if (kind == 2 && !isValidUtf8(nameOf(m))) return false;
        // Kind 0 reads neither the checksum nor the described mark, so its callers may leave both
        // unset.
        if (kind != 0 && (m.described == 0 || !wholeWithin(m.crc32, kCrcLimit))) return false;
        if (kind == 2 && m.size <= 0) return false;
    }
    const bool sameNames = nameOf(members[0]) == nameOf(members[1]);
    if (kind == 0) return endsWithZip(path, pathLength) && !sameNames;
    // Position decides the limit: members[0] is the audio, members[1] the graphics. A 300 MiB
    // audio member passes the loop's 512 MiB limit but is refused here, above 256 MiB.
    if (kind == 2) return !sameNames && members[0].size <= kAudioLimit && members[1].size <= kGraphicsLimit;
    return true;
}

namespace zarn::core {

// The order audio, graphics must stay, since kind 2 limits the two differently. The array borrows
// the callers' names for the length of the call.
bool admitArchiveRecord(std::string_view path, const ArchiveMemberDescription& audio,
                        const ArchiveMemberDescription& graphics, int32_t kind, bool wellFormed) noexcept {
    const ZarnArchiveMemberDescription members[2] = {
        {audio.name.data(), audio.name.size(), audio.crc32, audio.size, audio.described ? 1 : 0},
        {graphics.name.data(), graphics.name.size(), graphics.crc32, graphics.size, graphics.described ? 1 : 0}};
    return zarn_lib_archive_record_admit(path.data(), path.size(), members, kind, wellFormed ? 1 : 0);
}

}  // namespace zarn::core
