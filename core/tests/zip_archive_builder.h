// Writes small ZIP archives byte by byte, with a knob for each field the
// karaoke profile checks, so a test can break exactly one rule.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zarn::core::testing {

// buildZip walks the entries twice: first it appends a local header, the data and an optional
// descriptor for each, noting the offsets, then it appends the central directory that points back
// at those offsets, and last the end record. A ZipEntry supplies the values for both headers, and
// its optional local fields make the two disagree. Nothing is validated or compressed, so what a
// test sets is what lands in the bytes. The returned ZipArchive carries the true offsets, to
// compare answers with.
enum class Descriptor { None, Signed, Bare };

struct ZipEntry {
    // The CRC is written as given and never computed from the data, so the default does not vouch
    // for the content.
    ZipEntry(std::string name_, std::string data_, uint16_t method_ = 0, uint16_t flags_ = 0, uint16_t version_ = 20,
             uint32_t crc32_ = 0x1234ABCD, std::optional<uint32_t> uncompressedSize_ = std::nullopt,
             uint8_t fileType_ = 0x80)
        : name(std::move(name_)), data(std::move(data_)), method(method_), flags(flags_), version(version_),
          crc32(crc32_), uncompressedSize(uncompressedSize_), fileType(fileType_) {}

    std::string name;
    std::string data;  // the stored bytes (already "compressed" for method 8)
    uint16_t method;
    uint16_t flags;
    uint16_t version;
    uint32_t crc32;
    std::optional<uint32_t> uncompressedSize;  // default: data size
    uint8_t fileType;                          // top byte of the external attributes
    std::string centralExtra;
    std::string localExtra;
    std::string comment;
    Descriptor descriptor = Descriptor::None;
    // Zeroes the CRC and both sizes in the local header only, and wins over localCompressedSize;
    // the directory and the descriptor keep the entry's values.
    bool zeroLocalSizes = false;  // what streaming writers do with a descriptor
    // Unset, this and the next two fall back to the values the directory uses; set, they change
    // only the local header, so the two records contradict each other.
    std::optional<std::string> localName;
    std::optional<uint16_t> localFlags;
    std::optional<uint32_t> localCompressedSize;
    // Redirects the directory's pointer only; the header stays where it was written, and
    // localOffsets still records that place.
    std::optional<uint32_t> localOffsetOverride;

    uint32_t size() const { return uncompressedSize.value_or(static_cast<uint32_t>(data.size())); }
};

struct ZipArchive {
    std::string bytes;
    // Indexed like the entries passed in, and counted from byte 0 of the archive.
    std::vector<uint32_t> localOffsets;
    std::vector<uint32_t> dataOffsets;
    uint32_t directoryOffset = 0;
    uint32_t directorySize = 0;
};

// Writes the low byte first whatever the host's byte order, and drops anything above 16 bits:
// 0x12345 comes out as 45 23.
inline void putLe16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void putLe32(std::string& out, uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

struct ZipArchiveOptions {
    ZipArchiveOptions(std::string comment_ = {}, std::optional<uint16_t> entryCount_ = std::nullopt,
                      std::string betweenDirectoryAndEnd_ = {})
        : comment(std::move(comment_)), entryCount(entryCount_), betweenDirectoryAndEnd(std::move(betweenDirectoryAndEnd_)) {}

    std::string comment;
    std::optional<uint16_t> entryCount;  // default: the number of entries
    std::string betweenDirectoryAndEnd;
};

inline ZipArchive buildZip(const std::vector<ZipEntry>& entries, const ZipArchiveOptions& options = {}) {
    ZipArchive archive;
    std::string& out = archive.bytes;
    for (const ZipEntry& e : entries) {
        const auto offset = static_cast<uint32_t>(out.size());
        archive.localOffsets.push_back(offset);
        const std::string name = e.localName.value_or(e.name);
        const bool zero = e.zeroLocalSizes;
        putLe32(out, 0x04034B50);
        putLe16(out, e.version);
        putLe16(out, e.localFlags.value_or(e.flags));
        putLe16(out, e.method);
        // Time and date, two 16-bit fields covered by one zero write.
        putLe32(out, 0);
        putLe32(out, zero ? 0 : e.crc32);
        putLe32(out, zero ? 0 : e.localCompressedSize.value_or(static_cast<uint32_t>(e.data.size())));
        putLe32(out, zero ? 0 : e.size());
        putLe16(out, static_cast<uint32_t>(name.size()));
        putLe16(out, static_cast<uint32_t>(e.localExtra.size()));
        out += name;
        out += e.localExtra;
        // Taken after the name and extra field, whose lengths vary: an 8-byte name and no extra
        // give 30 + 8 = 38 for the first entry.
        archive.dataOffsets.push_back(static_cast<uint32_t>(out.size()));
        out += e.data;
        if (e.descriptor == Descriptor::Signed) putLe32(out, 0x08074B50);
        if (e.descriptor != Descriptor::None) {
            putLe32(out, e.crc32);
            putLe32(out, static_cast<uint32_t>(e.data.size()));
            putLe32(out, e.size());
        }
    }
    archive.directoryOffset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        putLe32(out, 0x02014B50);
        // The high byte, 3, names Unix as the creating system, which makes the top half of the
        // external attributes a file mode.
        putLe16(out, 0x031E);
        putLe16(out, e.version);
        putLe16(out, e.flags);
        putLe16(out, e.method);
        putLe32(out, 0);
        putLe32(out, e.crc32);
        putLe32(out, static_cast<uint32_t>(e.data.size()));
        putLe32(out, e.size());
        putLe16(out, static_cast<uint32_t>(e.name.size()));
        putLe16(out, static_cast<uint32_t>(e.centralExtra.size()));
        putLe16(out, static_cast<uint32_t>(e.comment.size()));
        putLe16(out, 0);
        putLe16(out, 0);
        // The default 0x80 becomes 0x80000000, whose top 16 bits, 0x8000, mark a regular file.
        putLe32(out, static_cast<uint32_t>(e.fileType) << 24);
        putLe32(out, e.localOffsetOverride.value_or(archive.localOffsets[i]));
        out += e.name;
        out += e.centralExtra;
        out += e.comment;
    }
    // Measured before the gap bytes go in, so a filled betweenDirectoryAndEnd leaves offset plus
    // size short of the end record.
    archive.directorySize = static_cast<uint32_t>(out.size()) - archive.directoryOffset;
    out += options.betweenDirectoryAndEnd;
    const uint16_t count = options.entryCount.value_or(static_cast<uint16_t>(entries.size()));
    putLe32(out, 0x06054B50);
    putLe16(out, 0);
    putLe16(out, 0);
    // Once for this disk and once for the whole archive; an override changes both.
    putLe16(out, count);
    putLe16(out, count);
    putLe32(out, archive.directorySize);
    putLe32(out, archive.directoryOffset);
    putLe16(out, static_cast<uint32_t>(options.comment.size()));
    out += options.comment;
    return archive;
}

// The usual pair, with room for each test to change what it needs.
inline std::vector<ZipEntry> karaokePair(const std::string& stem = "song") {
    // With the default stem the entries take 78 and 86 bytes, so the directory starts at 164,
    // fills 108, and the end record brings the total to 294.
    ZipEntry mp3{stem + ".mp3", std::string(40, 'a')};
    ZipEntry cdg{stem + ".cdg", std::string(48, 'c')};
    return {mp3, cdg};
}

}  // namespace zarn::core::testing
