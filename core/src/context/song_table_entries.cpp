// The song table: every song's texts packed into one buffer under one
// lock, so a copy of a large library costs one allocation and a memcpy per
// text rather than an allocation per text.
#include <new>
#include <string>
#include <vector>

#include "context/core_context.h"
#include "context/entry_guard.h"
#include "zarn/song_table.h"

using namespace zarn::core;

// An independent copy of the texts. It holds no pointer to the core, which is why reading or
// freeing it takes no lock and later library changes do not show in it.
struct zarn_song_table {
    std::string texts;
    struct Row {
        int32_t id;
        // Offsets stay right even if the string moves its storage while it is filled; pointers
        // would not.
        size_t title, artist, path, format, cdgPath;  // offsets into texts
    };
    std::vector<Row> rows;
};

extern "C" {

zarn_song_table* zarn_core_capture_song_table(zarn_core* core) noexcept {
    return lockedEntry(core, static_cast<zarn_song_table*>(nullptr), [](zarn_core& c) -> zarn_song_table* {
        // The nothrow form reports a failed allocation as null, and it sits outside the try block
        // because there is nothing to delete yet.
        auto* table = new (std::nothrow) zarn_song_table;
        if (table == nullptr) return nullptr;
        try {
            const std::vector<Song>& songs = c.library.songs;
            // Adds up the exact size first. The 5 is one zero byte for each of the five texts:
            // lengths 4, 3, 10, 3 and 0 need 20 + 5 = 25 bytes.
            size_t total = 0;
            for (const Song& song : songs)
                total += song.title.size() + song.artist.size() + song.path.size() + song.format.size() +
                         song.cdgPath.size() + 5;
            table->texts.reserve(total);
            table->rows.reserve(songs.size());
            // Appends one text with its terminator and returns where it starts. From an empty
            // buffer, "Hey" gets 0 and a following "Bo" gets 4. An empty text still takes one
            // byte, so its offset leads to a valid empty string.
            const auto put = [table](const std::string& text) {
                const size_t at = table->texts.size();
                table->texts.append(text);
                table->texts.push_back('\0');
                return at;
            };
            for (const Song& song : songs) {
                zarn_song_table::Row row{song.id, 0, 0, 0, 0, 0};
                row.title = put(song.title);
                row.artist = put(song.artist);
                row.path = put(song.path);
                row.format = put(song.format);
                row.cdgPath = put(song.cdgPath);
                table->rows.push_back(row);
            }
            // Ownership passes to the caller, who must give the table to zarn_song_table_free.
            return table;
        } catch (...) {
            delete table;
            return nullptr;
        }
    });
}

int32_t zarn_song_table_count(const zarn_song_table* table) noexcept {
    return table == nullptr ? 0 : static_cast<int32_t>(table->rows.size());
}

// Fills the row with pointers into the table's own buffer, so they hold until the table is freed
// and must not be freed themselves. When it returns 0, the row is left untouched.
int zarn_song_table_row(const zarn_song_table* table, int32_t n, ZarnSongTableRow* row) noexcept {
    if (table == nullptr || row == nullptr || n < 0 || static_cast<size_t>(n) >= table->rows.size()) return 0;
    const zarn_song_table::Row& r = table->rows[static_cast<size_t>(n)];
    const char* base = table->texts.data();
    *row = {r.id, base + r.title, base + r.artist, base + r.path, base + r.format, base + r.cdgPath};
    return 1;
}

void zarn_song_table_free(zarn_song_table* table) noexcept { delete table; }

}  // extern "C"
