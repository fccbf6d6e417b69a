/*
 * Checks a profile's settings, held as a flat array in which node 0 is the root object and a
 * node's end index is where its next sibling starts. SchemaCheck indexes the root's members by
 * name, then runs the one stage that the limits array asks for, or stages 0 to 11 in order. A
 * stage goes through rule tables or child nodes and returns its first message, an empty string
 * meaning that it found nothing. withLabel then works the caller's label into the message. Flags,
 * normalised numbers and canonical texts arrive in the nodes; the stages compare against them and
 * never compute them.
 */
#include "profile_import/profile_settings_check.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "document_operations/utf16_text.h"

namespace zarn::core {
namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// Members that must each hold one colour text. colours() goes through them in this order, not in
// profile order, so the order decides which bad colour is reported first.
constexpr std::array<TextView, 12> kColourKeys = {
    u"accentColor",          u"playbackGoColor",          u"playbackNoGoColor",
    u"playbackHotColor",     u"audienceBackgroundColor",  u"audienceMarqueeBackgroundColor",
    u"audienceMarqueeTextColor", u"lyricDisplayColor",    u"operatorLyricsLightBackgroundColor",
    u"operatorLyricsLightTextColor", u"operatorLyricsDarkBackgroundColor", u"audienceProgressBarColor"};

// The size is written out and has to match the names. One name too many does not compile, but one
// too few leaves an empty view at the end, and names() would then accept a member with an empty
// name.
constexpr std::array<TextView, 38> kBooleanKeys = {
    u"fullMediaRefreshAtStartup", u"skipStartupMediaIndex", u"showAreaLabels", u"functionKeyHotbarVisibleAtStartup",
    u"showRemainingTime", u"quitProtectionEnabled", u"showProfileChooserAtStartup", u"moveSingerToBottomWhenLive",
    u"queueRemovesLoadedSongs", u"safetyMode", u"proMode", u"autoOpenSongPickerAfterSingerAdd",
    u"closeSongPickerAfterQueue", u"titleCaseSingerNames", u"crossfadeEnabled", u"equalizerProfilesPersist",
    u"equalizerResetOnProfileChange", u"equalizerBandsLocked", u"equalizerAppliesToFiller",
    u"fillerDeckAEqualizerVisible", u"fillerDeckBEqualizerVisible", u"statisticsPersistenceEnabled",
    u"statisticsSaveSingers", u"statisticsSaveSongs", u"statisticsSaveArtists", u"diagnosticsEnabled",
    u"diagnosticCrashDumpsEnabled", u"diagnosticCapabilitiesAtStartup", u"debuggingMode",
    u"remoteQueueServerEnabled", u"audienceMarqueeEnabled", u"audienceMarqueeAtTop", u"fillerShuffle",
    u"fillerAutoTransitionEnabled", u"fillerAutoplayStartsOnDeckB", u"fillerDeckAAutoFadeEnabled",
    u"fillerDeckBAutoFadeEnabled", u"showFillerDeckEqualizer"};

// One member that takes a word from a closed list. The words stay in a single string because
// fixedWords() both searches it and prints it whole, so the separator must be exactly a comma and
// one space.
struct WordRule {
    TextView key;
    TextView words;  // as the message shows them
};
constexpr std::array<WordRule, 13> kWordRules = {{
    {u"appearanceMode", u"dark, light, system"},
    {u"animationMode", u"long, off, quick, standard, subtle"},
    {u"operatorWindowOpenMode", u"fullscreen, maximized"},
    {u"startStopProtection", u"confirmation, doubleClick, none"},
    {u"singerRotationInsertMode", u"alwaysLast, fair, half"},
    {u"fillerDeckMode", u"dual, single"},
    {u"fillerTrackBehavior", u"delete, retain"},
    {u"commandLabelMode", u"both, icon, text"},
    {u"toolbarCommandLabelMode", u"both, icon, text"},
    {u"singerCommandLabelMode", u"both, icon, text"},
    {u"playbackCommandLabelMode", u"both, icon, text"},
    {u"fillerCommandLabelMode", u"both, icon, text"},
    {u"libraryCommandLabelMode", u"both, icon, text"},
}};

constexpr std::array<TextView, 5> kPresetKeys = {u"skinPreset", u"themeBasePreset", u"chromePreset", u"chromeTrim",
                                                 u"chromeTexture"};
// Text members compared with the canonical form in their node, except fillerPlaylistName, which
// normalisedWords() tests for blankness and length instead.
constexpr std::array<TextView, 5> kNormalisedWordKeys = {u"audienceMarqueeDirection", u"audienceProgressBarPosition",
                                                         u"fillerMode", u"fillerPlaylistName",
                                                         u"fillerCrossfaderCurve"};

// Where a number's range comes from: Fixed uses min and max of the rule, CacheWords uses two
// entries of the limits array, and Caller compares the value with the normalised number stored in
// its node.
enum class Bounds { Fixed, Caller, CacheWords };
// min and max are read for Fixed rules only, so the zeros in Caller and CacheWords rows are
// fillers and not a range. With whole set, the value must also be an integer that fits 32 bits.
struct NumberRule {
    TextView key;
    bool whole;
    Bounds bounds;
    double min, max;
};
constexpr std::array<NumberRule, 30> kNumberRules = {{
    {u"chromeThickness", false, Bounds::Fixed, 1, 5},
    {u"chromeShading", false, Bounds::Fixed, 0, 1},
    {u"applicationFontSize", true, Bounds::Caller, 0, 0},
    {u"interfacePanelControlFontSize", true, Bounds::Caller, 0, 0},
    {u"interfaceCompactControlFontSize", true, Bounds::Caller, 0, 0},
    {u"interfaceControlHeight", true, Bounds::Caller, 0, 0},
    {u"interfaceControlWidthScale", false, Bounds::Caller, 0, 0},
    {u"dialogScreenIndex", true, Bounds::Fixed, -1, 64},
    {u"jogSeconds", true, Bounds::Caller, 0, 0},
    {u"ruzazidSkipSeconds", true, Bounds::Fixed, 0, 10},
    {u"appVolume", false, Bounds::Fixed, 0, 1},
    {u"musicVolume", false, Bounds::Fixed, 0, 1},
    {u"masterVolumeAtStartup", false, Bounds::Fixed, 0, 1},
    {u"fillerVolume", false, Bounds::Fixed, 0, 1},
    {u"fillerDeckAGain", false, Bounds::Fixed, 0, 1},
    {u"fillerDeckBGain", false, Bounds::Fixed, 0, 1},
    {u"introFadeSeconds", true, Bounds::Caller, 0, 0},
    {u"outroFadeSeconds", true, Bounds::Caller, 0, 0},
    {u"statisticsSnapshotLimit", true, Bounds::Caller, 0, 0},
    {u"commonSearchCacheWordLimit", true, Bounds::CacheWords, 0, 0},
    {u"remoteQueueServerPort", true, Bounds::Caller, 0, 0},
    {u"audienceMarqueeSingerCount", true, Bounds::Caller, 0, 0},
    {u"audienceMarqueeSpeed", true, Bounds::Caller, 0, 0},
    {u"audienceTextShadowStrength", false, Bounds::Caller, 0, 0},
    {u"lyricDisplayScale", false, Bounds::Caller, 0, 0},
    {u"audienceProgressBarThickness", true, Bounds::Caller, 0, 0},
    {u"fillerCrossfader", false, Bounds::Caller, 0, 0},
    {u"fillerFadeInSeconds", false, Bounds::Caller, 0, 0},
    {u"fillerFadeOutSeconds", false, Bounds::Caller, 0, 0},
    {u"fillerAutoTransitionSeconds", false, Bounds::Caller, 0, 0},
}};

// Members whose value is a list or an object. This table only makes the names known to names();
// their contents are checked by the stages that look them up by name.
constexpr std::array<TextView, 21> kListAndObjectKeys = {
    u"customSkinColors", u"themeEffects", u"themeComponentMetrics", u"hotkeys", u"fillerPlaylists",
    u"fillerUnshuffledPlaylists", u"mediaFolders", u"activeMediaFolders", u"equalizerGains",
    u"fillerDeckAEqualizerGains", u"fillerDeckBEqualizerGains", u"audienceTextFields", u"audienceTextFieldFontSizes",
    u"audienceTextFieldXPositions", u"audienceTextFieldYPositions", u"audienceTextColors",
    u"audienceTextBackgroundColors", u"audienceTextBorderColors", u"audienceTextFieldsEnabled",
    u"audienceTextTransparencies", u"fillerTracks"};

// Lists checked in two stages: colours() tests the kind and each entry, numberLists() tests the
// number of entries. The names also stand in kListAndObjectKeys, which is why names() does not
// read this table.
constexpr std::array<TextView, 3> kColourListKeys = {u"audienceTextColors", u"audienceTextBackgroundColors",
                                                     u"audienceTextBorderColors"};

// Key sequences that one action may not use. hotkeys() compares them only when the action matches,
// so a row has no effect on other actions.
struct ReservedShortcut {
    TextView action;
    std::array<TextView, 2> sequences;
};
constexpr std::array<ReservedShortcut, 4> kReservedShortcuts = {{
    {u"showQueueTab", {u"Ctrl+Q", u"Meta+Q"}},
    {u"showFillerDialog", {u"F7", u""}},
    {u"showHistoryTab", {u"Ctrl+H", u"Meta+H"}},
    {u"showLibraryDialog", {u"F9", u""}},
}};

// withLabel recognises colour messages by these exact openings, so a change of wording here has to
// be matched by its kColourPrefix.
constexpr TextView kInvalidColour = u"Profile file has an invalid color: ";
constexpr TextView kInvalidColourList = u"Profile file has an invalid color list: ";
constexpr uint64_t kMostPlaylists = 100;
// Lengths are counted in UTF-16 code units, so a character outside the Basic Multilingual Plane
// takes two of these 80.
constexpr uint64_t kLongestPlaylistName = 80;
constexpr uint64_t kLongestPath = 4096;
constexpr uint64_t kMostMediaFolders = 64;

// The largest uint64_t has 20 digits, so 24 characters always suffice and the error code of
// to_chars needs no test.
Text decimal(uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return Text(digits, end);
}

Text shortestDecimal(double x) {
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
    return Text(digits, end);
}

bool isAsciiLetter(char16_t u) noexcept { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }
bool isAsciiDigit(char16_t u) noexcept { return u >= u'0' && u <= u'9'; }
bool isHexDigit(char16_t u) noexcept {
    return isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// A group or entry name of theme effects and metrics.
bool isGroupName(TextView name) noexcept {
    // One final line feed is ignored, so "glow" followed by a line feed passes just as "glow"
    // does, while two line feeds fail. The emptiness test below has to come after this, since a
    // lone line feed leaves nothing behind.
    if (!name.empty() && name.back() == u'\n') name.remove_suffix(1);
    if (name.empty() || !isAsciiLetter(name[0])) return false;
    for (char16_t u : name.substr(1))
        if (!isAsciiLetter(u) && !isAsciiDigit(u)) return false;
    return true;
}

class SchemaCheck {
public:
    // The nodes, their texts and the limits are kept as pointers and views, so they must outlive
    // this object. The count must be at least 1, because names() reads node 0.
    SchemaCheck(const ProfileSettingsNode* nodes, uint64_t count, const int32_t* limits)
        : nodes_(nodes), count_(count), limits_(limits) {
        // Starts at 1 to skip the root and jumps from end to end, so only direct members are
        // indexed and nested names cannot collide with them. Each end must lie beyond its own
        // node, or the loop would not finish.
        for (uint64_t c = 1; c < count_; c = nodes_[c].end) members_.try_emplace(key(c), c);
    }

    // Stages 0 to 11 run alone, and 12 runs them all and stops at the first message. Any other
    // number yields a message too, so an unknown stage cannot pass for an accepted profile.
    Text run(int32_t stage) {
        if (stage >= 0 && stage <= 11) return runStage(stage);
        if (stage != 12) return u"unsupported schema stage";
        for (int32_t s = 0; s <= 11; ++s) {
            Text message = runStage(s);
            if (!message.empty()) return message;
        }
        return {};
    }

private:
    const ProfileSettingsNode* nodes_;
    uint64_t count_;
    const int32_t* limits_;
    std::unordered_map<TextView, uint64_t> members_;  // first member of each name

    TextView key(uint64_t i) const noexcept { return textOf(nodes_[i].key); }
    TextView text(uint64_t i) const noexcept { return textOf(nodes_[i].text); }
    // The meaning depends on the member: numbers() and numberList() print it as the value that was
    // given, presets() as the list of expected words.
    TextView extra(uint64_t i) const noexcept { return textOf(nodes_[i].extra); }
    const ProfileSettingsNode& node(uint64_t i) const noexcept { return nodes_[i]; }
    bool flag(uint64_t i, uint32_t bit) const noexcept { return (nodes_[i].flags & bit) != 0; }
    // Widened to 64 bits so that counts and lengths, cast to int64_t, are compared as signed
    // numbers.
    int64_t limit(int index) const noexcept { return limits_[index]; }

    std::optional<uint64_t> member(TextView name) const {
        auto it = members_.find(name);
        if (it == members_.end()) return std::nullopt;
        return it->second;
    }

    // Calls visit(child, position) for each direct child until it answers
    // a message.
    template <typename Visit>
    Text eachChild(uint64_t parent, Visit visit) const {
        uint64_t position = 0;
        // Moving on to end skips whatever is nested in the child, and position counts direct
        // children from 0. With a list at node 5 ending at 10 and children at 6 (end 9) and 9 (end
        // 10), visit gets (6, 0) and (9, 1).
        for (uint64_t c = parent + 1; c < node(parent).end; c = node(c).end, ++position) {
            Text message = visit(c, position);
            if (!message.empty()) return message;
        }
        return {};
    }

    uint64_t childCount(uint64_t parent) const noexcept {
        uint64_t n = 0;
        for (uint64_t c = parent + 1; c < node(parent).end; c = node(c).end) ++n;
        return n;
    }

    static Text joined(TextView a, TextView b) { return Text(a) + u"." + Text(b); }
    static Text indexed(TextView path, uint64_t position) { return Text(path) + u"[" + decimal(position) + u"]"; }

    // Whatever is neither list nor text is worded as "an object", so pass only one of these three
    // kinds.
    static Text kindProblem(TextView path, uint32_t wanted) {
        TextView word = wanted == ZARN_PROFILE_LIST ? u"a list" : wanted == ZARN_PROFILE_TEXT ? u"text" : u"an object";
        return Text(path) + u" must be " + Text(word);
    }

    bool isColour(uint64_t i) const noexcept {
        if (node(i).kind != ZARN_PROFILE_TEXT) return false;
        TextView t = text(i);
        // One line feed after the seven characters is tolerated, as in isGroupName: "#12ab9F"
        // passes with or without it. The short form "#abc" has four characters and fails the size
        // test.
        if (t.size() == 8 && t.back() == u'\n') t.remove_suffix(1);
        if (t.size() != 7 || t[0] != u'#') return false;
        for (char16_t u : t.substr(1))
            if (!isHexDigit(u)) return false;
        return true;
    }

    Text runStage(int32_t stage) {
        // The numbers are part of the caller's interface and also fix which problem is reported
        // first, so reordering the cases changes both. The default stands for stage 11 only,
        // because run has already limited the range.
        switch (stage) {
            case 0: return names();
            case 1: return booleans();
            case 2: return colours();
            case 3: return fixedWords();
            case 4: return themeGroups();
            case 5: return presets();
            case 6: return numbers();
            case 7: return normalisedWords();
            case 8: return hotkeys();
            case 9: return textLists();
            case 10: return numberLists();
            default: return playlists();
        }
    }

    // A name is known if it stands in one of the tables, so a new preference must be added to one
    // of them or profiles holding it are refused here. This stage walks the nodes themselves, so
    // repeated members are seen as well, whereas the stages using member() see only the first.
    Text names() const {
        auto known = [](TextView k) {
            auto in = [k](const auto& table) {
                for (TextView name : table)
                    if (name == k) return true;
                return false;
            };
            if (in(kColourKeys) || in(kBooleanKeys) || in(kPresetKeys) || in(kNormalisedWordKeys) ||
                in(kListAndObjectKeys))
                return true;
            for (const WordRule& r : kWordRules)
                if (r.key == k) return true;
            for (const NumberRule& r : kNumberRules)
                if (r.key == k) return true;
            return false;
        };
        return eachChild(0, [&](uint64_t c, uint64_t) -> Text {
            if (known(key(c))) return {};
            return u"unknown preference '" + Text(key(c)) + u"'";
        });
    }

    Text booleans() const {
        for (TextView k : kBooleanKeys) {
            // An absent member is no problem: settings are optional, and only a member that is
            // present is tested.
            auto m = member(k);
            if (m && node(*m).kind != ZARN_PROFILE_BOOLEAN) return Text(k) + u" must be true or false";
        }
        return {};
    }

    Text colours() const {
        for (TextView k : kColourKeys) {
            auto m = member(k);
            if (m && !isColour(*m)) return Text(kInvalidColour) + Text(k);
        }
        // A customSkinColors that is no object is passed over here and reported by presets(),
        // which also tests whether its entry names are known.
        if (auto m = member(u"customSkinColors"); m && node(*m).kind == ZARN_PROFILE_OBJECT) {
            Text message = eachChild(*m, [&](uint64_t c, uint64_t) -> Text {
                if (isColour(c)) return {};
                return Text(kInvalidColour) + joined(u"customSkinColors", key(c));
            });
            if (!message.empty()) return message;
        }
        for (TextView k : kColourListKeys) {
            auto m = member(k);
            if (!m) continue;
            // The kind has to be settled before eachChild, because the messages below number the
            // entries as list positions, such as audienceTextColors[2] for the third.
            if (node(*m).kind != ZARN_PROFILE_LIST) return Text(kInvalidColourList) + Text(k);
            Text message = eachChild(*m, [&](uint64_t c, uint64_t position) -> Text {
                if (isColour(c)) return {};
                return Text(kInvalidColour) + indexed(k, position);
            });
            if (!message.empty()) return message;
        }
        return {};
    }

    Text fixedWords() const {
        for (const WordRule& rule : kWordRules) {
            auto m = member(rule.key);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_TEXT) return kindProblem(rule.key, ZARN_PROFILE_TEXT);
            TextView value = text(*m);
            bool listed = false;
            // Cuts the word list at each separator and compares whole words, so "ico" does not
            // match "icon". For "both, icon, text", start is 0, then 6, then 12, where no further
            // comma is found and the loop ends. The comparison is case-sensitive.
            for (size_t start = 0; start <= rule.words.size();) {
                size_t comma = rule.words.find(u", ", start);
                TextView word = rule.words.substr(start, comma == TextView::npos ? TextView::npos : comma - start);
                if (word == value) listed = true;
                if (comma == TextView::npos) break;
                start = comma + 2;
            }
            if (!listed)
                return Text(rule.key) + u" has an unsupported value '" + Text(value) + u"' (expected one of: " +
                       Text(rule.words) + u")";
        }
        return {};
    }

    // Both members have two levels, groups and then entries. Group and entry names must start with
    // an ASCII letter and go on with letters or digits; the innermost values must be finite
    // numbers.
    Text themeGroups() const {
        const std::pair<TextView, double> groups[] = {{u"themeEffects", 10.0}, {u"themeComponentMetrics", 256.0}};
        for (auto [k, largest] : groups) {
            auto m = member(k);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_OBJECT) return kindProblem(k, ZARN_PROFILE_OBJECT);
            // The init captures make ordinary variables out of the structured bindings, which a
            // C++17 lambda cannot capture directly. The inner lambda refers to them, which works
            // because it runs while the outer call is still active.
            Text message = eachChild(*m, [&, k = k, largest = largest](uint64_t group, uint64_t) -> Text {
                if (!isGroupName(key(group)) || node(group).kind != ZARN_PROFILE_OBJECT)
                    return Text(k) + u" has an invalid group";
                return eachChild(group, [&](uint64_t entry, uint64_t) -> Text {
                    double v = node(entry).number;
                    bool valid = isGroupName(key(entry)) && node(entry).kind == ZARN_PROFILE_NUMBER &&
                                 std::isfinite(v) && v <= largest;
                    if (valid) return {};
                    return joined(joined(k, key(group)), key(entry)) + u" is invalid";
                });
            });
            if (!message.empty()) return message;
        }
        return {};
    }

    Text presets() const {
        for (TextView k : kPresetKeys) {
            auto m = member(k);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_TEXT) return kindProblem(k, ZARN_PROFILE_TEXT);
            // Whether a preset exists is not decided here; the flag in the node says so. A new
            // preset therefore needs no change in this file.
            if (flag(*m, ZARN_PROFILE_KNOWN_VALUE)) continue;
            Text message = Text(k) + u" has an unsupported value '" + Text(text(*m)) + u"'";
            // Only chromePreset, chromeTrim and chromeTexture list their choices in the message;
            // skinPreset and themeBasePreset stop after the refused value.
            if (k.substr(0, 6) == u"chrome") message += u" (expected one of: " + Text(extra(*m)) + u")";
            return message;
        }
        if (auto m = member(u"customSkinColors")) {
            if (node(*m).kind != ZARN_PROFILE_OBJECT) return kindProblem(u"customSkinColors", ZARN_PROFILE_OBJECT);
            return eachChild(*m, [&](uint64_t c, uint64_t) -> Text {
                if (flag(c, ZARN_PROFILE_KNOWN_VALUE)) return {};
                return joined(u"customSkinColors", key(c)) + u" is unknown";
            });
        }
        return {};
    }

    // Tests run from kind to wholeness to range, so a text or a fraction is reported as the wrong
    // sort of number before any bound is looked at.
    Text numbers() const {
        for (const NumberRule& rule : kNumberRules) {
            auto m = member(rule.key);
            if (!m) continue;
            const ProfileSettingsNode& n = node(*m);
            double v = n.number;
            // Every test is written so that NaN fails it: a non-finite
            // volume never reaches the settings.
            if (n.kind != ZARN_PROFILE_NUMBER || !std::isfinite(v))
                return Text(rule.key) + (rule.whole ? u" must be a whole number" : u" must be a number");
            // The limits are those of a 32-bit signed integer: 2.5 fails because its floor is 2,
            // and 2147483648 fails because it is one too large.
            if (rule.whole && !(std::floor(v) == v && v >= -2147483648.0 && v <= 2147483647.0))
                return Text(rule.key) + u" must be a whole number";
            bool inRange = false;
            switch (rule.bounds) {
                case Bounds::Fixed:
                    inRange = v >= rule.min && v <= rule.max;
                    break;
                case Bounds::CacheWords:
                    inRange = v >= static_cast<double>(limit(ZARN_PROFILE_LIMIT_CACHE_WORDS_MIN)) &&
                              v <= static_cast<double>(limit(ZARN_PROFILE_LIMIT_CACHE_WORDS_MAX));
                    break;
                case Bounds::Caller:
                    // The value is in range if normalising left it practically unchanged. A whole
                    // 90 with a normalised 72 differs by 18 and is refused; a fraction may differ
                    // by less than 0.0001 to allow for rounding. Without the flag there is no
                    // normalised number to compare, so the value is refused.
                    inRange = (n.flags & ZARN_PROFILE_NORMALISED) != 0 &&
                              std::fabs(v - n.normalised) < (rule.whole ? 0.5 : 0.0001);
                    break;
            }
            if (inRange) continue;
            // Only fractional Fixed rules name their bounds, as in "appVolume is outside 0-1". The
            // whole ones, dialogScreenIndex and ruzazidSkipSeconds, get the general wording below.
            if (!rule.whole && rule.bounds == Bounds::Fixed)
                return Text(rule.key) + u" is outside " + shortestDecimal(rule.min) + u"-" +
                       shortestDecimal(rule.max) + u" (got " + Text(extra(*m)) + u")";
            return Text(rule.key) + u" is outside the supported range (got " + Text(extra(*m)) + u")";
        }
        return {};
    }

    Text normalisedWords() const {
        for (TextView k : kNormalisedWordKeys) {
            auto m = member(k);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_TEXT) return kindProblem(k, ZARN_PROFILE_TEXT);
            TextView value = text(*m);
            if (k == u"fillerPlaylistName") {
                if (isBlankUtf16(value) || static_cast<int64_t>(value.size()) > limit(ZARN_PROFILE_LIMIT_PLAYLIST_NAME))
                    return Text(k) + u" is invalid";
                continue;
            }
            // The text must already be in canonical form: one that could be normalised but differs
            // from the result, even in case only, is refused and not silently corrected.
            if (!flag(*m, ZARN_PROFILE_NORMALISED) || value != textOf(node(*m).canonical))
                return Text(k) + u" has an unsupported value '" + Text(value) + u"'";
        }
        return {};
    }

    Text hotkeys() const {
        auto m = member(u"hotkeys");
        if (!m) return {};
        if (node(*m).kind != ZARN_PROFILE_OBJECT) return kindProblem(u"hotkeys", ZARN_PROFILE_OBJECT);
        // The order matters: an unknown action is reported before its value is looked at, and the
        // canonical sequence is read only once the flag says that the sequence is valid.
        return eachChild(*m, [&](uint64_t c, uint64_t) -> Text {
            Text path = joined(u"hotkeys", key(c));
            if (!flag(c, ZARN_PROFILE_KNOWN_ACTION)) return path + u" is unknown";
            if (node(c).kind != ZARN_PROFILE_TEXT) return kindProblem(path, ZARN_PROFILE_TEXT);
            if (!flag(c, ZARN_PROFILE_VALID_SEQUENCE)) return path + u" is invalid";
            // Reserved shortcuts are compared with the canonical sequence and not with the text as
            // given, so another spelling that has the same canonical form is caught too.
            TextView sequence = textOf(node(c).canonical);
            for (const ReservedShortcut& r : kReservedShortcuts) {
                if (r.action != key(c)) continue;
                for (TextView reserved : r.sequences)
                    if (!reserved.empty() && reserved == sequence) return path + u" uses a reserved shortcut";
            }
            return {};
        });
    }

    Text textLists() const {
        struct Rule {
            TextView key;
            int64_t items, length;
            bool blanksRefused;
        };
        // The rules are built on each call because two of them take their limits from the caller.
        // Blank entries are accepted only in audienceTextFields.
        const Rule rules[] = {
            {u"mediaFolders", kMostMediaFolders, kLongestPath, true},
            {u"activeMediaFolders", kMostMediaFolders, kLongestPath, true},
            {u"audienceTextFields", limit(ZARN_PROFILE_LIMIT_AUDIENCE_FIELDS), limit(ZARN_PROFILE_LIMIT_AUDIENCE_TEXT),
             false},
            {u"fillerTracks", limit(ZARN_PROFILE_LIMIT_FILLER_TRACKS), kLongestPath, true},
        };
        for (const Rule& rule : rules) {
            auto m = member(rule.key);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_LIST) return kindProblem(rule.key, ZARN_PROFILE_LIST);
            // The count is tested before the entries, so an overlong list is refused without its
            // texts being examined.
            if (static_cast<int64_t>(childCount(*m)) > rule.items) return Text(rule.key) + u" has too many items";
            Text message = eachChild(*m, [&](uint64_t c, uint64_t position) -> Text {
                if (node(c).kind != ZARN_PROFILE_TEXT) return indexed(rule.key, position) + u" must be text";
                if (rule.blanksRefused && isBlankUtf16(text(c)))
                    return indexed(rule.key, position) + u" cannot be empty";
                if (static_cast<int64_t>(text(c).size()) > rule.length)
                    return indexed(rule.key, position) + u" is too long";
                return {};
            });
            if (!message.empty()) return message;
        }
        return {};
    }

    // Shared by the number lists: an absent list passes, and each entry must be finite and within
    // 0.0001 of its normalised value. A NaN is stopped by isfinite, and an entry without the flag
    // fails whatever its number is.
    Text numberList(TextView k, int64_t items) const {
        auto m = member(k);
        if (!m) return {};
        if (node(*m).kind != ZARN_PROFILE_LIST) return kindProblem(k, ZARN_PROFILE_LIST);
        if (static_cast<int64_t>(childCount(*m)) > items) return Text(k) + u" has too many items";
        return eachChild(*m, [&](uint64_t c, uint64_t position) -> Text {
            const ProfileSettingsNode& n = node(c);
            if (n.kind != ZARN_PROFILE_NUMBER) return indexed(k, position) + u" must be a number";
            bool inRange = std::isfinite(n.number) && (n.flags & ZARN_PROFILE_NORMALISED) != 0 &&
                           std::fabs(n.number - n.normalised) < 0.0001;
            if (inRange) return {};
            return indexed(k, position) + u" is outside the supported range (got " + Text(extra(c)) + u")";
        });
    }

    Text numberLists() const {
        const int64_t fields = limit(ZARN_PROFILE_LIMIT_AUDIENCE_FIELDS);
        for (TextView k : {u"audienceTextFieldFontSizes", u"audienceTextFieldXPositions",
                           u"audienceTextFieldYPositions", u"audienceTextTransparencies"}) {
            Text message = numberList(k, fields);
            if (!message.empty()) return message;
        }
        // Colour lists follow the same limit as the other per-field lists. One that is not a list
        // is skipped, since colours() reports that in its own stage.
        for (TextView k : kColourListKeys) {
            auto m = member(k);
            if (m && node(*m).kind == ZARN_PROFILE_LIST && static_cast<int64_t>(childCount(*m)) > fields)
                return Text(k) + u" has too many items";
        }
        for (TextView k : {u"equalizerGains", u"fillerDeckAEqualizerGains", u"fillerDeckBEqualizerGains"}) {
            Text message = numberList(k, limit(ZARN_PROFILE_LIMIT_EQUALIZER_GAINS));
            if (!message.empty()) return message;
        }
        return {};
    }

    // Playlists are members of an object, so their names are node keys and are tested like values:
    // not blank and at most 80 code units. The name then becomes part of the path, and a bad third
    // track in "Warmup" reads as fillerPlaylists.Warmup[2].
    Text playlists() const {
        for (TextView k : {u"fillerPlaylists", u"fillerUnshuffledPlaylists"}) {
            auto m = member(k);
            if (!m) continue;
            if (node(*m).kind != ZARN_PROFILE_OBJECT) return kindProblem(k, ZARN_PROFILE_OBJECT);
            if (childCount(*m) > kMostPlaylists) return Text(k) + u" has too many playlists";
            Text message = eachChild(*m, [&](uint64_t playlist, uint64_t) -> Text {
                TextView name = key(playlist);
                if (isBlankUtf16(name) || name.size() > kLongestPlaylistName)
                    return Text(k) + u" has an invalid playlist name";
                Text path = joined(k, name);
                if (node(playlist).kind != ZARN_PROFILE_LIST) return kindProblem(path, ZARN_PROFILE_LIST);
                if (static_cast<int64_t>(childCount(playlist)) > limit(ZARN_PROFILE_LIMIT_FILLER_TRACKS))
                    return path + u" has too many tracks";
                return eachChild(playlist, [&](uint64_t track, uint64_t position) -> Text {
                    bool valid = node(track).kind == ZARN_PROFILE_TEXT && !isBlankUtf16(text(track)) &&
                                 text(track).size() <= kLongestPath;
                    if (valid) return {};
                    return indexed(path, position) + u" is invalid";
                });
            });
            if (!message.empty()) return message;
        }
        return {};
    }
};

// Colour messages take the label inside, before the member path; others get it in front, followed
// by a colon. An empty message is returned as it is, because callers read an empty text as
// accepted.
Text withLabel(const Text& message, TextView label) {
    if (message.empty()) return message;
    TextView m = message;
    // Has to come before the colour test, whose shorter prefix also opens list messages. With
    // label "x", "invalid color list: audienceTextColors" becomes "invalid color list:
    // x.audienceTextColors"; the later branch would turn it into "invalid color: x. list:
    // audienceTextColors".
    if (m.substr(0, kInvalidColourList.size()) == kInvalidColourList)
        return Text(kInvalidColourList) + Text(label) + u"." + Text(m.substr(kInvalidColourList.size()));
    constexpr TextView kColourPrefix = u"Profile file has an invalid color";
    if (m.substr(0, kColourPrefix.size()) == kColourPrefix) {
        TextView rest = m.substr(0, kInvalidColour.size()) == kInvalidColour ? m.substr(kInvalidColour.size())
                                                                             : m.substr(kColourPrefix.size());
        return Text(kInvalidColour) + Text(label) + u"." + Text(rest);
    }
    return Text(label) + u": " + message;
}

}  // namespace

std::u16string checkProfileSettings(const ProfileSettingsNode* nodes, uint64_t count, const int32_t* limits,
                                    std::u16string_view label) {
    // The check borrows the nodes and limits only for this call, and the returned string owns its
    // characters, so the caller may release the input afterwards.
    SchemaCheck check(nodes, count, limits);
    return withLabel(check.run(limits[ZARN_PROFILE_LIMIT_STAGE]), label);
}

}  // namespace zarn::core
