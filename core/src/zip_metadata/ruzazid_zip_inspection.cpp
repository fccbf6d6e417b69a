/*
 * Walks a ZIP file from its end record to its central directory and then to every local header,
 * and returns the members with the offsets where their data starts. Parsing is done by the core
 * library on buffers read here; this code does the bounded reading, checks the library's numbers
 * before using them as offsets or indexes, and turns failures into exceptions. Each stage depends
 * on the one before: the end record locates the directory, the directory lists the members, and
 * local headers supply data offsets and extents. The overlap check comes last because it needs
 * every extent.
 */
#include "zip_metadata/ruzazid_zip_inspection.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "zarn/parameters.h"
#include "zarn/zip.h"
#include "zip_metadata/zip_messages.h"

namespace zarn::core {
namespace {

using namespace zip;

constexpr uint64_t kReadChunk = 65536;
constexpr uint64_t kExtraLimit = 65535;
constexpr uint64_t kDescriptorRead = 16;
constexpr uint64_t kErrorTextLimit = 256;

[[noreturn]] void refuse(const char* message) { throw std::invalid_argument(message); }

// Length 0 means success. The text is copied by its length, so it needs no terminator, and a
// missing or overlong text is replaced by a fixed message.
void throwOnError(RuzazidZipText error) {
    if (error.length == 0) return;
    if (error.data == nullptr || error.length > kErrorTextLimit)
        refuse("Invalid ZIP error text from the core library");
    throw std::invalid_argument(std::string(error.data, error.length));
}

// Holds references to the stream and the callback, so both must outlive the reader.
class BoundedReader {
public:
    BoundedReader(std::istream& stream, uint64_t fileSize, const std::function<bool()>& cancelled)
        : stream_(stream), fileSize_(fileSize), cancelled_(cancelled) {}

    std::vector<uint8_t> read(uint64_t offset, uint64_t length) {
        // Bounds are tested before the buffer is allocated and the stream moved.
        if (zarn_lib_span_below(offset, fileSize_, length)) refuse("ZIP read exceeds file bounds");
        std::vector<uint8_t> bytes(length);
        // An earlier read may have left a fail bit set, and seekg does nothing on a failed stream.
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        if (!stream_) refuse("Unable to seek ZIP metadata");
        // Chunks let a long read be cancelled part way: 150000 bytes are read as 65536, 65536 and
        // 18928, with one question before each. Length 0 asks nothing and returns an empty buffer.
        for (uint64_t got = 0; got < length;) {
            checkCancelled();
            const uint64_t chunk = std::min(kReadChunk, length - got);
            stream_.read(reinterpret_cast<char*>(bytes.data() + got), static_cast<std::streamsize>(chunk));
            // A short read is an error, so callers get exactly the length they asked for.
            if (static_cast<uint64_t>(stream_.gcount()) != chunk) refuse("Truncated ZIP metadata read");
            got += chunk;
        }
        return bytes;
    }

    void checkCancelled() const {
        if (cancelled_ && cancelled_()) refuse("ZIP inspection cancelled");
    }

private:
    std::istream& stream_;
    uint64_t fileSize_;
    const std::function<bool()>& cancelled_;
};

struct DirectoryHandle {
    void operator()(RuzazidZipDirectory* directory) const { zarn_lib_zip_directory_free(directory); }
};

// Checks the library's view before copying from it. The name is copied so that the member stays
// valid after the directory handle is freed; the data offset stays 0 until the local header has
// been read.
RuzazidZipMember memberFrom(const RuzazidZipMemberView& view, uint32_t directoryOffset) {
    if (view.name == nullptr || view.nameLength < 1 || view.nameLength > kNameLimit ||
        view.localHeaderOffset >= directoryOffset || (view.method != 0 && view.method != 8))
        refuse("Invalid ZIP member output from the core library");
    return RuzazidZipMember{std::string(view.name, view.nameLength), view.crc32, view.compressedSize,
                            view.uncompressedSize, view.localHeaderOffset, view.method, view.flags, 0};
}

// Borrows the member's name, so the member must stay alive and keep its name while the view is in
// use.
RuzazidZipMemberView viewOf(const RuzazidZipMember& member) {
    return RuzazidZipMemberView{member.name.data(),       member.name.size(),         member.crc32,
                                member.compressedSize,    member.uncompressedSize,    member.localHeaderOffset,
                                member.method,            member.flags,               0};
}

}  // namespace

RuzazidZipInspection inspectRuzazidZip(std::istream& stream, uint64_t fileSize,
                                       const std::function<bool()>& cancelled) {
    if (zarn_lib_zip_size_out_of_range(fileSize)) refuse("ZIP file size exceeds bounds");
    BoundedReader reader(stream, fileSize, cancelled);

    // A file shorter than the window is read whole, from offset 0.
    const uint64_t tailLength = std::min(fileSize, kTailWindow);
    const std::vector<uint8_t> tail = reader.read(fileSize - tailLength, tailLength);
    if (zarn_lib_zip_size_out_of_range(fileSize) || tail.size() != tailLength)
        refuse("Invalid ZIP end-record buffer/size");
    RuzazidZipLocation location{};
    throwOnError(zarn_lib_zip_end_record(tail.data(), tail.size(), fileSize, &location));
    const uint32_t directoryOffset = location.directoryOffset;
    const uint32_t directorySize = location.directorySize;
    const uint32_t entryCount = location.entryCount;
    // The offset is compared first so that the subtraction cannot wrap. With a file of 1000 bytes
    // and a directory at 900, a size of 100 fits and 101 is refused.
    if (entryCount < kEntryMinimum || entryCount > kEntryLimit || directorySize < 1 || directorySize > kDirectoryLimit ||
        directoryOffset > fileSize || directorySize > fileSize - directoryOffset)
        refuse("Invalid ZIP location from the core library");

    const std::vector<uint8_t> directory = reader.read(directoryOffset, directorySize);
    // Asks once more before parsing starts, as the last question inside the read came before its
    // final chunk.
    reader.checkCancelled();

    RuzazidZipInspection inspection;
    {
        if (fileSize > kArchiveLimit || directorySize < 1 || directorySize > kDirectoryLimit || entryCount < kEntryMinimum ||
            entryCount > kEntryLimit || directoryOffset > fileSize || directorySize > fileSize - directoryOffset)
            refuse("ZIP directory exceeds package bounds");
        RuzazidZipDirectoryOutput output{};
        // Owns the parsed directory until the end of this block; what is needed from the output is
        // copied into the inspection before then.
        std::unique_ptr<RuzazidZipDirectory, DirectoryHandle> handle(
            zarn_lib_zip_directory_parse(directory.data(), directory.size(), directoryOffset, fileSize, entryCount,
                                         kRuzazidZipAudioLimit, kRuzazidZipGraphicsLimit, &output));
        if (!handle) {
            // Throws the library's own message if there is one; otherwise the general refusal
            // below applies.
            throwOnError(output.error);
            refuse("The core library refused the ZIP directory arguments");
        }
        // Both indexes must be in range and different before they select members below.
        if (output.memberCount != entryCount || output.members == nullptr || output.mp3Index >= entryCount ||
            output.cdgIndex >= entryCount || output.mp3Index == output.cdgIndex)
            refuse("Invalid ZIP directory output from the core library");
        inspection.members.reserve(entryCount);
        for (uint64_t i = 0; i < entryCount; ++i)
            inspection.members.push_back(memberFrom(output.members[i], directoryOffset));
        // These are copies, still without a data offset, so the loop below has to refresh them.
        inspection.mp3 = inspection.members[output.mp3Index];
        inspection.cdg = inspection.members[output.cdgIndex];
    }

    // Runs across all members, so many small extra fields count against the same limit as one
    // large one.
    uint64_t extraTotal = 0;
    std::vector<RuzazidZipExtent> extents;
    extents.reserve(entryCount);
    for (RuzazidZipMember& member : inspection.members) {
        const RuzazidZipMemberView view = viewOf(member);
        // One geometry serves all three calls for a member: step 0 takes the fixed header, step 1
        // the name and extra field, step 2 the descriptor.
        RuzazidZipLocalGeometry geometry{};
        const std::vector<uint8_t> header = reader.read(member.localHeaderOffset, kLocalHeaderBytes);
        throwOnError(zarn_lib_zip_local_header_check(0, &view, header.data(), header.size(), nullptr, 0, nullptr, 0,
                                                     nullptr, 0, directoryOffset, extraTotal, &geometry));
        // Data must end at or before the directory. With the directory at 5000 and data at 4200,
        // 800 compressed bytes fit and 801 are refused.
        if (geometry.nameLength != member.name.size() || geometry.extraLength > kExtraLimit ||
            geometry.dataStart > directoryOffset || directoryOffset - geometry.dataStart < member.compressedSize)
            refuse("Invalid local ZIP plan from the core library");

        // Widened to 64 bits first, as the sum could wrap in 32 bits.
        const uint64_t nameOffset = uint64_t{member.localHeaderOffset} + kLocalHeaderBytes;
        const std::vector<uint8_t> name = reader.read(nameOffset, geometry.nameLength);
        // Added before the extra field is read, so a field that breaks the limit is never loaded.
        extraTotal += geometry.extraLength;
        if (zarn_lib_above_8mib(extraTotal)) refuse("ZIP local extra fields exceed metadata limit");
        const std::vector<uint8_t> extra = reader.read(nameOffset + geometry.nameLength, geometry.extraLength);
        throwOnError(zarn_lib_zip_local_header_check(1, &view, nullptr, 0, name.data(), name.size(), extra.data(),
                                                     extra.size(), nullptr, 0, directoryOffset, extraTotal,
                                                     &geometry));

        const uint64_t dataEnd = uint64_t{geometry.dataStart} + member.compressedSize;
        std::vector<uint8_t> descriptor;
        if ((member.flags & kDataDescriptorFlag) != 0) {
            if (zarn_lib_span_below_12(dataEnd, directoryOffset)) refuse("Truncated ZIP data descriptor");
            // A descriptor has 12 bytes, or 16 with its optional signature. The read stops at the
            // directory: with data ending at 4988 and the directory at 5000, only 12 bytes are
            // taken.
            descriptor = reader.read(dataEnd, std::min(kDescriptorRead, directoryOffset - dataEnd));
        }
        // Runs for members without a descriptor too, with an empty buffer, because the extent's
        // end is checked and used afterwards.
        throwOnError(zarn_lib_zip_local_header_check(2, &view, nullptr, 0, nullptr, 0, nullptr, 0, descriptor.data(),
                                                     descriptor.size(), directoryOffset, extraTotal, &geometry));
        if (geometry.extentEnd < dataEnd || geometry.extentEnd > directoryOffset)
            refuse("Invalid local ZIP extent from the core library");

        member.dataOffset = geometry.dataStart;
        // The extent runs from the local header to the end the library reported, so it covers the
        // header and the data.
        extents.push_back(RuzazidZipExtent{member.localHeaderOffset, geometry.extentEnd});
        // Replaces the earlier copy so that the pair also carries its data offset.
        if (member.name == inspection.mp3.name) inspection.mp3 = member;
        if (member.name == inspection.cdg.name) inspection.cdg = member;
    }
    throwOnError(zarn_lib_zip_extent_overlap_check(extents.data(), extents.size()));
    return inspection;
}

}  // namespace zarn::core
