// The end record search of the ZIP directory entries.
#include <algorithm>

#include "boundary/view_check.h"
#include "zip_metadata/zip_messages.h"

using namespace zarn::core;
using namespace zarn::core::zip;

// Expects the last min(fileSize, kTailWindow) bytes of the file. Returns an empty text on success,
// and only then writes location.
extern "C" RuzazidZipText zarn_lib_zip_end_record(const uint8_t* tail, uint64_t tailLength, uint64_t fileSize,
                                                  RuzazidZipLocation* location) noexcept {
    if (!slotWellFormed(location) || !viewWellFormed(tail, tailLength) || tailLength > kTailWindow ||
        viewsOverlap(tail, tailLength, location, sizeof *location))
        return zipText(message::kAbiRange);
    if (fileSize < kEndRecordBytes || fileSize > kArchiveLimit || tailLength != std::min(fileSize, kTailWindow))
        return zipText(message::kEndRecordBuffer);

    // The nearest candidate to the end whose comment length reaches the end
    // of the file exactly; a signature inside a comment has the wrong length.
    const uint8_t* record = nullptr;
    uint64_t commentLength = 0;
    // j is both the distance from the end and the comment length the candidate must declare. With
    // a 5-byte comment the record starts 27 bytes before the end and matches at j = 5.
    for (uint64_t j = 0; j + kEndRecordBytes <= tailLength; ++j) {
        const uint8_t* candidate = tail + tailLength - kEndRecordBytes - j;
        if (readLe32(candidate) == kEndRecordSignature && readLe16(candidate + 20) == j) {
            record = candidate;
            commentLength = j;
            break;
        }
    }
    if (record == nullptr) return zipText(message::kEndRecordMissing);

    const uint16_t disk = readLe16(record + 4);
    const uint16_t directoryDisk = readLe16(record + 6);
    const uint16_t entriesHere = readLe16(record + 8);
    const uint16_t entries = readLe16(record + 10);
    const uint32_t directorySize = readLe32(record + 12);
    const uint32_t directoryOffset = readLe32(record + 16);
    // All ones in the entry count, size or offset defers to a ZIP64 record, which is not read
    // here.
    if (entries == 0xFFFF || disk != 0 || directoryDisk != 0 || entriesHere != entries ||
        directorySize == kMarker32 || directoryOffset == kMarker32)
        return zipText(message::kSplitOrZip64);
    // The directory must end exactly where this record starts, with no gap. In a 1000-byte file
    // without a comment that is 978. The sum is made in 64 bits so it cannot wrap past 32.
    const uint64_t recordStart = fileSize - kEndRecordBytes - commentLength;
    if (entries < kEntryMinimum || entries > kEntryLimit || directorySize < 1 || directorySize > kDirectoryLimit ||
        uint64_t{directoryOffset} + directorySize != recordStart)
        return zipText(message::kEndRecordGeometry);
    *location = RuzazidZipLocation{directoryOffset, directorySize, entries};
    return kZipSuccess;
}
