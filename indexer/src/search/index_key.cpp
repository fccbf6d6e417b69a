/*
 * Turns text into the keys stored for a track and looked up by a query. normalize_key reduces text
 * to lower-case ASCII words with single spaces, and the sorted and paired forms are built from
 * that result, so word order and repeats stop mattering there. track_keys applies these to the
 * title, the provider, the artist with the title in both orders, and the stem of the media file.
 * Stored keys and queries must be normalised alike, or a search would miss.
 */
#include "search/index_key.h"

#include <algorithm>

#include "provider/ruzazid_provider_catalog.h"
#include "store/index_path.h"
#include "text/utf8.h"

namespace zarn::indexer {
namespace {

// The returned views point into normalized, which must outlive them. A leading or doubled space in
// it would give an empty word, so it has to come from normalize_key.
std::vector<std::string_view> distinctSortedWords(const std::string& normalized) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < normalized.size()) {
        size_t end = normalized.find(' ', at);
        if (end == std::string::npos) end = normalized.size();
        words.push_back(std::string_view(normalized).substr(at, end - at));
        at = end + 1;
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::string joined(const std::vector<std::string_view>& words) {
    std::string out;
    for (std::string_view word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace

std::string normalize_key(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // True while the last character kept is not a space, so a run gives one space and a leading
    // run none: AC/DC - T.N.T. becomes ac dc t n t.
    bool lastAppended = false;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            lastAppended = true;
        } else if (lastAppended) {
            out += ' ';
            lastAppended = false;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string sorted_words_key(std::string_view text) {
    const std::string normalized = normalize_key(text);
    return joined(distinctSortedWords(normalized));
}

std::vector<std::string> word_pair_keys(std::string_view text) {
    const std::string normalized = normalize_key(text);
    const std::vector<std::string_view> words = distinctSortedWords(normalized);
    std::vector<std::string> pairs;
    // Eight words give 28 pairs; the cap keeps long texts from producing many more.
    if (words.size() < 2 || words.size() > 8) return pairs;
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            pairs.push_back(std::string(words[i]) + ' ' + std::string(words[j]));
        }
    }
    return pairs;
}

std::vector<std::string> track_keys(const TrackKeyTexts& track) {
    std::vector<std::string> keys;
    auto addWordKeys = [&keys](std::string_view text) {
        keys.push_back(normalize_key(text));
        keys.push_back(sorted_words_key(text));
        for (std::string& pair : word_pair_keys(text)) keys.push_back(std::move(pair));
    };
    keys.push_back(normalize_key(track.title));
    if (!track.provider.empty()) {
        keys.push_back(normalize_key(track.provider));
        for (const core::RuzazidProvider& provider : core::ruzazidProviderCatalog) {
            if (provider.code == track.provider) keys.push_back(normalize_key(provider.name));
        }
    }
    if (!track.artist.empty()) {
        const std::string artistTitle = std::string(track.artist) + ' ' + std::string(track.title);
        const std::string titleArtist = std::string(track.title) + ' ' + std::string(track.artist);
        keys.push_back(normalize_key(artistTitle));
        keys.push_back(normalize_key(titleArtist));
        keys.push_back(sorted_words_key(artistTitle));
        for (std::string& pair : word_pair_keys(artistTitle)) keys.push_back(std::move(pair));
    }
    const std::string_view stem = file_stem(track.mediaPath);
    // A stem that is not valid UTF-8 becomes empty text, which still adds two empty keys.
    addWordKeys(core::isValidUtf8(stem) ? stem : std::string_view());
    return keys;
}

}  // namespace zarn::indexer
