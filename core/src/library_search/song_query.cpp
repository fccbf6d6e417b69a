/*
 * Splits a cleaned, lower-cased query into words and tests them against the fields of one song.
 * songMatchesQuery leaves the word rules to queryWordsMatch, which asks songFieldMatches about one
 * word at a time. With all fields selected, different words may therefore match in different
 * fields.
 */
#include "library_search/song_query.h"

#include "library_search/core_text.h"
#include "media_header/media_header_checks.h"
#include "provider/ruzazid_provider_catalog.h"
#include "text/ascii_case.h"

namespace zarn::core {
namespace {

bool isQuerySpace(char byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

}  // namespace

std::array<std::string_view, kSongSearchFieldCount> songSearchFields(const Song& song) {
    std::string_view path = song.path;
    // songFieldMatches picks fields by index, so this order must stay in step with it.
    return {path.substr(fileNameStart(path)), song.artist, song.title, song.ruzazidProvider,
            ruzazidProviderName(song.ruzazidProvider)};
}

SongQuery makeSongQuery(std::string query) {
    SongQuery result;
    // Must be final before the split, because words are stored as offsets into it.
    result.text = lowercaseAscii(cleanCoreText(std::move(query)));
    const std::string& text = result.text;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isQuerySpace(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isQuerySpace(text[i])) ++i;
        // For "abc  de" this stores {0, 3} and {5, 2}; offsets stay right when the SongQuery is
        // moved.
        if (i > start) result.words.push_back({start, i - start});
    }
    return result;
}

bool songFieldMatches(const Song& song, std::string_view word, int32_t selector) {
    const auto fields = songSearchFields(song);
    switch (selector) {
        case kSongFieldArtist:
            return containsIgnoringAsciiCase(fields[1], word);
        case kSongFieldTitle:
            return containsIgnoringAsciiCase(fields[2], word);
        case kSongFieldsAll:
            // Fields are tested separately, so a word cannot match across two of them.
            for (std::string_view field : fields)
                if (containsIgnoringAsciiCase(field, word)) return true;
            return false;
        default:
            return containsIgnoringAsciiCase(fields[0], word);
    }
}

bool songMatchesQuery(const Song& song, const SongQuery& query, int32_t selector, int32_t mode) {
    return queryWordsMatch(query, mode,
                           [&](std::string_view word) { return songFieldMatches(song, word, selector); });
}

}  // namespace zarn::core
