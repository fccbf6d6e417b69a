// The central directory walk of the ZIP directory entries: every entry
// against the karaoke profile, then the MP3/CDG pair.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boundary/view_check.h"
#include "text/utf8.h"
#include "unicode_fold/unicode_fold.h"
#include "zip_metadata/zip_messages.h"

using namespace zarn::core;
using namespace zarn::core::zip;

// The handle: member records in directory order, their names in one buffer
// that is reserved up front so the views into it never move.
struct RuzazidZipDirectory {
    std::string names;
    std::vector<RuzazidZipMemberView> members;
    // An index into members, like cdgIndex; neither means anything until pair has succeeded.
    uint64_t mp3Index = 0;
    uint64_t cdgIndex = 0;
};

namespace {

// The UTF-8 name flag (0x0800) and the data descriptor flag (0x0008). The deflated set adds
// 0x0006, the two bits in which deflate records its compression level. Bit 0, encryption, is in
// neither set, so encrypted members are refused.
constexpr uint16_t kStoredFlags = 0x0808;
constexpr uint16_t kDeflatedFlags = 0x080E;

bool unsafeName(std::string_view name) noexcept {
    if (name.empty() || name.size() > kNameLimit || name.front() == '/') return true;
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it.
    return name.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos;
}

// Components between slashes; a final slash marks a directory member.
bool unsafeComponent(std::string_view name) noexcept {
    // The name must not be empty here, since back() would then be undefined; entry runs unsafeName
    // first for that reason. Only one slash is dropped, so "a//" still leaves an empty component
    // and is refused.
    if (name.back() == '/') name.remove_suffix(1);
    size_t start = 0;
    while (true) {
        // For the last component find gives npos, which min turns into the end of the name; that
        // value ends the loop below.
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || component.back() == ' ' ||
            component.back() == '.')
            return true;
        // The unsigned type matters: as signed chars, the bytes of non-ASCII UTF-8 would be
        // negative and pass for control characters.
        for (unsigned char c : component)
            if (c < 0x20 || c == 0x7F) return true;
        if (end == name.size()) return false;
        start = end + 1;
    }
}

bool allAscii(std::string_view name) noexcept {
    for (unsigned char c : name)
        if (c >= 0x80) return false;
    return true;
}

enum class KaraokeKind { None, Mp3, Cdg };

// State carried across one directory walk: entry is called once per record in order, then pair
// once. After a refusal the collected state is incomplete and has to be dropped with the result.
struct Walk {
    const uint8_t* directory;
    uint64_t directoryLength;
    uint64_t directoryOffset;
    RuzazidZipDirectory& result;
    std::set<std::string> foldedNames;
    std::set<uint32_t> offsets;
    // Keys are folded names up to the last dot, folders included, and values are indexes into
    // members. "songs/a.mp3" is filed under "songs/a", so it can only pair with a CDG in the same
    // folder.
    std::map<std::string, std::vector<uint64_t>> mp3Stems;
    std::map<std::string, std::vector<uint64_t>> cdgStems;
    uint64_t expanded = 0;

    // Checks the record at p and appends it to the result. An empty return means success, and only
    // then has p moved to the next record.
    std::string_view entry(uint64_t& p) {
        // p never passes directoryLength, because it only advances by a total already checked
        // against the remainder, so the subtraction cannot wrap.
        if (directoryLength - p < kDirectoryEntryBytes || readLe32(directory + p) != kDirectoryEntrySignature)
            return message::kDirectorySignature;
        const uint8_t* e = directory + p;
        const uint16_t version = readLe16(e + 6);
        const uint16_t flags = readLe16(e + 8);
        const uint16_t method = readLe16(e + 10);
        const uint32_t crc = readLe32(e + 16);
        const uint32_t compressed = readLe32(e + 20);
        const uint32_t uncompressed = readLe32(e + 24);
        const uint16_t nameLength = readLe16(e + 28);
        const uint16_t extraLength = readLe16(e + 30);
        const uint16_t commentLength = readLe16(e + 32);
        const uint16_t startDisk = readLe16(e + 34);
        const uint8_t fileType = e[41];
        const uint32_t localOffset = readLe32(e + 42);
        // Summed in 64 bits, so three lengths of 65535 cannot wrap. A 9-byte name with no extra
        // field or comment gives 55.
        const uint64_t total = kDirectoryEntryBytes + nameLength + extraLength + commentLength;
        // Has to come before the extra field and the name are read, as both lie beyond the fixed
        // 46 bytes.
        if (directoryLength - p < total) return message::kTruncatedEntry;
        if (auto fault = checkExtraField(e + kDirectoryEntryBytes + nameLength, extraLength); !fault.empty())
            return fault;

        const uint16_t allowedFlags = method == 0 ? kStoredFlags : kDeflatedFlags;
        // A size or offset of 0xFFFFFFFF says that the real value is in a ZIP64 extra field, which
        // this profile refuses.
        if (version > kVersionLimit || (method != 0 && method != 8) || (flags & ~allowedFlags) != 0 ||
            startDisk != 0 || compressed == kMarker32 || uncompressed == kMarker32 || localOffset == kMarker32)
            return message::kUnsupportedMember;

        const std::string_view name(reinterpret_cast<const char*>(e + kDirectoryEntryBytes), nameLength);
        if (unsafeName(name)) return message::kUnsafeName;
        if (!isValidUtf8(name)) return message::kNameEncoding;
        // Without the flag the encoding of the name is not declared; pure ASCII is accepted
        // because it reads the same either way.
        if ((flags & kUtf8NamesFlag) == 0 && !allAscii(name)) return message::kLegacyName;
        if (unsafeComponent(name)) return message::kUnsafeComponent;

        // Names count as duplicates when fold_text makes them equal, even if their bytes differ.
        // Two records may not point at the same local header either.
        const auto [foldedEntry, newName] = foldedNames.insert(fold_text(name));
        const bool newOffset = offsets.insert(localOffset).second;
        if (!newName || !newOffset) return message::kDuplicateIdentity;
        const std::string& folded = *foldedEntry;
        const bool isDirectory = name.back() == '/';
        // The top byte of the external attributes, where Unix archivers keep the file type. Zero
        // passes for both kinds. A regular file (0x80) passes mask 0x70 and a folder (0x40) passes
        // 0xB0, while a symlink (0xA0) fails both.
        if ((fileType & (isDirectory ? 0xB0 : 0x70)) != 0) return message::kSpecialMember;
        // The first test keeps the subtraction from wrapping. The local extra field is not known
        // yet, so this is a lower bound: a 9-byte name and 100 data bytes need 139 bytes before
        // the directory. checkHeader does the exact sum.
        if (localOffset >= directoryOffset ||
            directoryOffset - localOffset < kLocalHeaderBytes + nameLength + uint64_t{compressed})
            return message::kExtentOverlapsDirectory;
        if (method == 0 && compressed != uncompressed) return message::kStoredSizeMismatch;
        if (expanded + uncompressed > kExpandedLimit) return message::kExpandedSize;
        if (isDirectory && (compressed != 0 || uncompressed != 0)) return message::kNonemptyDirectory;

        const uint64_t index = result.members.size();
        // Taken before the append, this is where the name will start; it stays valid only because
        // the buffer never reallocates.
        const char* stored = result.names.data() + result.names.size();
        result.names.append(name);
        result.members.push_back(RuzazidZipMemberView{stored, nameLength, crc, compressed, uncompressed,
                                                      localOffset, method, flags, 0});
        expanded += uncompressed;

        if (!isDirectory) {
            // The last dot of the whole path is enough: "dir.v2/track" yields ".v2/track", which
            // matches neither extension.
            const size_t dot = folded.rfind('.');
            const std::string_view extension =
                dot == std::string::npos ? std::string_view() : std::string_view(folded).substr(dot);
            const KaraokeKind kind = extension == ".mp3"   ? KaraokeKind::Mp3
                                     : extension == ".cdg" ? KaraokeKind::Cdg
                                                           : KaraokeKind::None;
            if (kind != KaraokeKind::None) {
                if (uncompressed == 0) return message::kEmptyKaraokeMember;
                auto& stems = kind == KaraokeKind::Mp3 ? mp3Stems : cdgStems;
                stems[folded.substr(0, dot)].push_back(index);
            }
        }
        p += total;
        return {};
    }

    // Looks for the one stem present in both maps; members without a partner are ignored. With
    // a.mp3, a.cdg and b.mp3 the pair is a; adding b.cdg makes the archive ambiguous.
    std::string_view pair(uint64_t audioLimit, uint64_t graphicsLimit) {
        const std::vector<uint64_t>* mp3 = nullptr;
        const std::vector<uint64_t>* cdg = nullptr;
        for (const auto& [stem, members] : mp3Stems) {
            auto match = cdgStems.find(stem);
            if (match == cdgStems.end()) continue;
            if (mp3 != nullptr || members.size() > 1 || match->second.size() > 1) return message::kAmbiguousPairs;
            mp3 = &members;
            cdg = &match->second;
        }
        if (mp3 == nullptr) return message::kNoPair;
        result.mp3Index = mp3->front();
        result.cdgIndex = cdg->front();
        if (result.members[result.mp3Index].uncompressedSize > audioLimit) return message::kAudioLimit;
        if (result.members[result.cdgIndex].uncompressedSize > graphicsLimit) return message::kGraphicsLimit;
        return {};
    }
};

}  // namespace

extern "C" RuzazidZipDirectory* zarn_lib_zip_directory_parse(const uint8_t* directory, uint64_t directoryLength,
                                                             uint64_t directoryOffset, uint64_t fileSize,
                                                             uint64_t entryCount, uint64_t audioLimit,
                                                             uint64_t graphicsLimit,
                                                             RuzazidZipDirectoryOutput* output) noexcept {
    // These refusals return null and leave output untouched, since the slot itself may be
    // unusable. Later refusals also return null but set output->error.
    if (!slotWellFormed(output) || !viewWellFormed(directory, directoryLength) ||
        directoryLength > kDirectoryLimit || viewsOverlap(directory, directoryLength, output, sizeof *output))
        return nullptr;
    *output = RuzazidZipDirectoryOutput{};
    auto refuse = [output](std::string_view text) -> RuzazidZipDirectory* {
        output->error = zipText(text);
        return nullptr;
    };
    // directoryOffset is compared with fileSize first, so that the subtraction after it cannot
    // wrap.
    if (entryCount < kEntryMinimum || entryCount > kEntryLimit || directoryLength < 1 ||
        fileSize > kArchiveLimit || directoryOffset > fileSize || directoryLength > fileSize - directoryOffset)
        return refuse(message::kPackageBounds);
    try {
        auto result = std::make_unique<RuzazidZipDirectory>();
        // Each name is copied from its own record, so together they are shorter than the directory
        // and this capacity is never exceeded.
        result->names.reserve(directoryLength);
        result->members.reserve(entryCount);
        Walk walk{directory, directoryLength, directoryOffset, *result, {}, {}, {}, {}, 0};
        uint64_t p = 0;
        for (uint64_t i = 0; i < entryCount; ++i)
            if (auto fault = walk.entry(p); !fault.empty()) return refuse(fault);
        // The counted records must use up the directory exactly; leftover bytes are refused.
        if (p != directoryLength) return refuse(message::kCountSizeMismatch);
        if (auto fault = walk.pair(audioLimit, graphicsLimit); !fault.empty()) return refuse(fault);
        // The output borrows from the handle: members and their names live until
        // zarn_lib_zip_directory_free is called.
        output->members = result->members.data();
        output->memberCount = result->members.size();
        output->mp3Index = result->mp3Index;
        output->cdgIndex = result->cdgIndex;
        return result.release();
    } catch (...) {
        // Failed allocations end here, because an exception leaving a noexcept function would
        // terminate the process.
        return refuse(message::kInternalFault);
    }
}

extern "C" void zarn_lib_zip_directory_free(RuzazidZipDirectory* directory) noexcept { delete directory; }
