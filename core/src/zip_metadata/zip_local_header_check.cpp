// One member's local header, local name, extra field and data descriptor
// against its central directory entry, in three stages.
#include "boundary/view_check.h"
#include "text/utf8.h"
#include "zip_metadata/zip_messages.h"

using namespace zarn::core;
using namespace zarn::core::zip;

namespace {

// A signed descriptor is four 32-bit words: signature, CRC-32, compressed size and uncompressed
// size. The short form lacks the signature and takes 12 bytes.
constexpr uint64_t kDescriptorLimit = 16;
constexpr uint64_t kShortDescriptor = 12;
constexpr uint64_t kExtraLimit = 65535;

// Stage 0. Writes geometry only when every check has passed; the later stages read it back.
std::string_view checkHeader(const RuzazidZipMemberView& member, const uint8_t* header, uint64_t length,
                             uint64_t dataLimit, RuzazidZipLocalGeometry& geometry) noexcept {
    // The fields are read in order; each needs the bytes up to its end.
    if (length < 4) return message::kTruncatedDirectory;
    if (readLe32(header) != kLocalHeaderSignature) return message::kLocalHeaderDisagrees;
    if (length < 6) return message::kTruncatedDirectory;
    if (readLe16(header + 4) > kVersionLimit) return message::kLocalHeaderDisagrees;
    if (length < 8) return message::kTruncatedDirectory;
    // The flags must be equal, not merely compatible, so the later stages can rely on member.flags
    // alone to tell whether a descriptor follows.
    if (readLe16(header + 6) != member.flags) return message::kLocalHeaderDisagrees;
    if (length < 10) return message::kTruncatedDirectory;
    if (readLe16(header + 8) != member.method) return message::kLocalHeaderDisagrees;
    if (length < kLocalHeaderBytes) return message::kTruncatedDirectory;
    const uint16_t nameLength = readLe16(header + 26);
    const uint16_t extraLength = readLe16(header + 28);
    if (nameLength != member.nameLength) return message::kLocalGeometry;
    // The local extra field may differ in length from the central one, so the data start can only
    // be computed from this header. Offset 0, a 9-byte name and 20 extra bytes give 59.
    const uint64_t dataStart = uint64_t{member.localHeaderOffset} + kLocalHeaderBytes + nameLength + extraLength;
    // The first comparison keeps the subtraction from wrapping.
    if (dataLimit < dataStart || dataLimit - dataStart < member.compressedSize) return message::kLocalGeometry;
    // The cast loses nothing: dataStart is at most dataLimit, which the entry point holds to
    // kArchiveLimit. The CRC and sizes are only stored here and compared in stage 1; the closing
    // zero is extentEnd, which stage 2 fills in.
    geometry = RuzazidZipLocalGeometry{static_cast<uint32_t>(dataStart),
                                       nameLength,
                                       extraLength,
                                       readLe32(header + 14),
                                       readLe32(header + 18),
                                       readLe32(header + 22),
                                       0};
    return {};
}

// Stage 1. geometry must come from stage 0 of the same member, as its local CRC and sizes are
// compared here. extraTotal is the caller's figure and is only held against the limit.
std::string_view checkNameAndExtra(const RuzazidZipMemberView& member, const uint8_t* name, uint64_t nameLength,
                                   const uint8_t* extra, uint64_t extraLength, uint64_t extraTotal,
                                   const RuzazidZipLocalGeometry& geometry) noexcept {
    if (extraTotal > kLocalExtraLimit) return message::kLocalExtraLimit;
    if (auto fault = checkExtraField(extra, extraLength); !fault.empty()) return fault;
    if (nameLength != member.nameLength ||
        (nameLength != 0 && std::char_traits<char>::compare(reinterpret_cast<const char*>(name), member.name,
                                                            nameLength) != 0))
        return message::kLocalNameDisagrees;
    const uint32_t local[3] = {geometry.crc32, geometry.compressedSize, geometry.uncompressedSize};
    const uint32_t central[3] = {member.crc32, member.compressedSize, member.uncompressedSize};
    const bool descriptor = (member.flags & kDataDescriptorFlag) != 0;
    // Each field is judged by itself, so with the descriptor flag a real CRC beside zero sizes
    // passes. Without the flag a zero is no excuse and must equal the central value.
    for (int i = 0; i < 3; ++i) {
        // Writers that stream a member put zeros here and the real values after the data.
        if (descriptor && local[i] != 0 && local[i] != central[i]) return message::kDescriptorLocalFields;
        if (!descriptor && local[i] != central[i]) return message::kLocalSizesDisagree;
    }
    return {};
}

// Stage 2. Sets extentEnd to the first byte after the member, including its descriptor if it has
// one.
std::string_view checkDescriptor(const RuzazidZipMemberView& member, const uint8_t* descriptor, uint64_t length,
                                 uint64_t dataLimit, RuzazidZipLocalGeometry& geometry) noexcept {
    const uint64_t dataEnd = uint64_t{geometry.dataStart} + member.compressedSize;
    // Without the flag the member ends with its data, and the descriptor bytes are not looked at.
    if ((member.flags & kDataDescriptorFlag) == 0) {
        geometry.extentEnd = static_cast<uint32_t>(dataEnd);
        return {};
    }
    // dataLimit bounds the file region, whereas length counts the bytes handed in, so the two are
    // tested separately. The entry point has made sure that dataLimit is not below dataEnd.
    if (dataLimit - dataEnd < kShortDescriptor) return message::kTruncatedDescriptor;
    const uint32_t expected[3] = {member.crc32, member.compressedSize, member.uncompressedSize};
    // The signature is optional, and a CRC-32 may happen to equal it: the
    // signed form is taken only when its numbers match, else the bare form.
    if (length >= 16 && readLe32(descriptor) == kDataDescriptorSignature && readLe32(descriptor + 4) == expected[0] &&
        readLe32(descriptor + 8) == expected[1] && readLe32(descriptor + 12) == expected[2]) {
        geometry.extentEnd = static_cast<uint32_t>(dataEnd + 16);
        return {};
    }
    // Each word is compared as soon as its bytes are there. With 6 bytes, a wrong CRC is reported
    // as a disagreement, while a right one leads to the truncation text at the second word.
    for (uint64_t i = 0; i < 3; ++i) {
        if (length < 4 * (i + 1)) return message::kTruncatedDirectory;
        if (readLe32(descriptor + 4 * i) != expected[i]) return message::kDescriptorDisagrees;
    }
    geometry.extentEnd = static_cast<uint32_t>(dataEnd + kShortDescriptor);
    return {};
}

}  // namespace

// Called for a member with stage 0, 1 and 2 in that order and the same geometry slot, which
// carries results from one stage to the next. An empty text means the stage passed.
extern "C" RuzazidZipText zarn_lib_zip_local_header_check(uint32_t stage, const RuzazidZipMemberView* member,
                                                          const uint8_t* header, uint64_t headerLength,
                                                          const uint8_t* name, uint64_t nameLength,
                                                          const uint8_t* extra, uint64_t extraLength,
                                                          const uint8_t* descriptor, uint64_t descriptorLength,
                                                          uint64_t dataLimit, uint64_t extraTotal,
                                                          RuzazidZipLocalGeometry* geometry) noexcept {
    if (stage > 2) return zipText(message::kAbiStage);
    // The order matters: both slots are checked before member is dereferenced, and the name view
    // before its UTF-8 is read.
    if (!slotWellFormed(geometry) || !slotWellFormed(member) ||
        viewsOverlap(geometry, sizeof *geometry, member, sizeof *member) || member->nameLength > kNameLimit ||
        !viewWellFormed(member->name, member->nameLength) || !isValidUtf8(member->name, member->nameLength) ||
        dataLimit > kArchiveLimit)
        return zipText(message::kAbiRange);
    struct View {
        const void* data;
        uint64_t length, limit;
        bool used;
    };
    // Only the views of the current stage are checked; arguments belonging to other stages are
    // ignored. The limits are upper bounds, and shorter input is left to the stage to report.
    const View views[] = {{header, headerLength, kLocalHeaderBytes, stage == 0},
                          {name, nameLength, kNameLimit, stage == 1},
                          {extra, extraLength, kExtraLimit, stage == 1},
                          {descriptor, descriptorLength, kDescriptorLimit, stage == 2}};
    for (const View& view : views) {
        if (view.used && (!viewWellFormed(view.data, view.length) || view.length > view.limit ||
                          viewsOverlap(view.data, view.length, geometry, sizeof *geometry)))
            return zipText(message::kAbiRange);
    }
    // Stages 0 and 2 write geometry, which must not change the name it is checked against.
    if (viewsOverlap(member->name, member->nameLength, geometry, sizeof *geometry)) return zipText(message::kAbiRange);
    // geometry comes back through the caller, so its dataStart is checked again before
    // checkDescriptor subtracts from dataLimit.
    if (stage == 2 && dataLimit < uint64_t{geometry->dataStart} + member->compressedSize)
        return zipText(message::kAbiRange);

    std::string_view fault;
    switch (stage) {
        case 0: fault = checkHeader(*member, header, headerLength, dataLimit, *geometry); break;
        case 1: fault = checkNameAndExtra(*member, name, nameLength, extra, extraLength, extraTotal, *geometry); break;
        default: fault = checkDescriptor(*member, descriptor, descriptorLength, dataLimit, *geometry); break;
    }
    return fault.empty() ? kZipSuccess : zipText(fault);
}
