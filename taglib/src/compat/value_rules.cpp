/*
 * Decides what the decoded values of a text frame become in the target version. applyValueRules
 * first resolves what is particular to an ID3v2.3 source, slash credits and genre references, and
 * then passes a version 3 target to towardsVersion3. The result is either a value list for the
 * caller to write or, for the two release times, finished frames. A resolution word picks between
 * readings where the data alone does not settle it.
 */
#include "compat/value_rules.h"

#include <algorithm>

#include "compat/genre_text.h"
#include "compat/recording_time.h"
#include "compat/text_encoding.h"

namespace tagsmith::compat {

namespace {

bool isSlashCredit(std::string_view id) {
    return id == "TCOM" || id == "TEXT" || id == "TOLY" || id == "TOPE" || id == "TPE1";
}

bool startsWithFourDigits(std::string_view text) {
    return text.size() >= 4 && allFourDigitYears({std::string(text.substr(0, 4))});
}

Outcome<ValueRuleResult> framesOf(const std::vector<std::pair<std::string, std::string>>& pairs, uint8_t encoding) {
    ValueRuleResult result;
    // The list is made present even before the first pair, since its presence is what marks the
    // result as frames instead of values.
    result.frames.emplace();
    for (const auto& [id, text] : pairs) {
        auto body = encodeTextBody(encoding, text);
        if (!body) return body.failure();
        result.frames->push_back(FrameDraft{id, std::move(*body)});
    }
    return result;
}

Outcome<ValueRuleResult> towardsVersion3(std::string_view id, const ConversionContext& c, std::vector<std::string> values) {
    const std::string_view r = c.resolution;
    if (id == "TDRC") {
        // Both words take the first timestamp, but only "reduce" may drop precision. With "first",
        // a timestamp that includes seconds is still refused by the conversion.
        if (values.size() > 1 && r != "first" && r != "reduce")
            return fail("Multiple recording timestamps require an archive or first-value decision");
        auto pairs = convertRecordingTimestamp(values.front(), r == "reduce");
        if (!pairs) return pairs.failure();
        return framesOf(*pairs, c.encoding);
    }
    if (id == "TDOR") {
        const std::string& first = values.front();
        // A lone "1999" passes as it is. "1999-05-01" needs "reduce" and then gives TORY 1999.
        if ((values.size() == 1 && allFourDigitYears({first})) || (r == "reduce" && startsWithFourDigits(first)))
            return framesOf({{"TORY", first.substr(0, 4)}}, c.encoding);
        return fail("ID3v2.3 retains only the original release year");
    }
    if (values.size() > 1) {
        if (r == "first") {
            values.resize(1);
        } else if (isSlashCredit(id) && !firstSlashValue(values)) {
            values = {joinTexts(values, '/')};
        } else if (id != "TCON") {
            return fail("ID3v2.3 cannot represent this ordered value list");
        }
    }
    if (id == "TCON") {
        auto genre = formatV23Genres(values);
        if (!genre) return genre.failure();
        values = {std::move(*genre)};
    }
    return ValueRuleResult{std::move(values), std::nullopt};
}

}  // namespace

// The order of steps matters. Legacy values are split into separate entries first, so the version
// 3 rules and the year check see the final list.
Outcome<ValueRuleResult> applyValueRules(std::string_view id, const ConversionContext& c, std::vector<std::string> values) {
    if (c.source == 3 && c.target == 4 && isSlashCredit(id) && firstSlashValue(values)) {
        if (c.resolution == "split") {
            std::vector<std::string> pieces;
            for (const auto& value : values) {
                size_t start = 0;
                // Empty pieces are kept, so "A//B" gives A, an empty text and B.
                for (size_t slash; (slash = value.find('/', start)) != std::string::npos; start = slash + 1)
                    pieces.push_back(value.substr(start, slash - start));
                pieces.push_back(value.substr(start));
            }
            values = std::move(pieces);
        } else if (c.resolution != "literal") {
            return fail("Legacy slash-separated credits are ambiguous; choose literal text or separate entries");
        }
    }
    // This runs for a version 3 target too, where formatV23Genres puts the pieces together again:
    // "(17)Rock" becomes 17 and Rock, then "(17)Rock". Only a literal conversion to version 4
    // leaves the text unparsed.
    if (c.source == 3 && id == "TCON" && !(c.target == 4 && c.resolution == "literal")) {
        std::vector<std::string> pieces;
        for (const auto& value : values) {
            auto parsed = parseLegacyGenre(value);
            if (!parsed) return parsed.failure();
            pieces.insert(pieces.end(), std::make_move_iterator(parsed->begin()), std::make_move_iterator(parsed->end()));
        }
        values = std::move(pieces);
    }
    if (c.target == 3) return towardsVersion3(id, c, std::move(values));
    // Version 3 targets have returned by now, so a legacy year is held to four digits only when it
    // leaves that version.
    if ((id == "TYER" || id == "TORY") && !(values.size() == 1 && allFourDigitYears(values)))
        return fail("Legacy year is not a single four-digit year");
    return ValueRuleResult{std::move(values), std::nullopt};
}

}  // namespace tagsmith::compat
