/*
 * Makes one row per song in a single pass, so a row has the same index as its song. Each slot
 * holds its own string, which keeps the rows usable after the songs change or go away.
 */
#include "library/library_snapshot.h"

#include "media_header/media_header_checks.h"
#include "settings/setting_text.h"
#include "text/csv_field.h"

namespace zarn::core {

std::vector<LibrarySnapshotRow> buildLibrarySnapshot(std::span<const Song> songs) {
    std::vector<LibrarySnapshotRow> rows;
    rows.reserve(songs.size());
    for (const Song& song : songs) {
        // A slot added to LibrarySnapshotText stays an empty string until it is assigned here too.
        LibrarySnapshotRow row;
        row[kSnapshotPath] = song.path;
        row[kSnapshotFileName] = song.path.substr(fileNameStart(song.path));
        row[kSnapshotArtist] = song.artist;
        row[kSnapshotTitle] = song.title;
        row[kSnapshotFormat] = song.format;
        row[kSnapshotCdgPath] = song.cdgPath;
        row[kSnapshotDisplayPath] = cleanSettingText(song.path);
        row[kSnapshotDisplayCdgPath] = cleanSettingText(song.cdgPath);
        row[kSnapshotCsvPath] = encodeCsvField(song.path);
        // Reads the slot filled above, so the raw file name must be set first.
        row[kSnapshotCsvFileName] = encodeCsvField(row[kSnapshotFileName]);
        row[kSnapshotCsvArtist] = encodeCsvField(song.artist);
        row[kSnapshotCsvTitle] = encodeCsvField(song.title);
        row[kSnapshotCsvFormat] = encodeCsvField(song.format);
        row[kSnapshotCsvCdgPath] = encodeCsvField(song.cdgPath);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zarn::core
