/*
 * Builds settings as small trees, turns each into the flat node array the validator takes, and
 * compares the message that comes back with the expected text. A tree goes through flatten, which
 * puts a parent ahead of its children, and check then runs validateProfileSettings on the result.
 * The verdict answers two separate questions: whether the array is well formed, and which
 * complaint the settings earn, with an empty message meaning they pass. Nodes hold views into the
 * tree's strings, so the tree must outlive any reading of those texts. Later tests damage the
 * array by hand and call the C entry points directly.
 */
#include "profile_import/profile_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zarn/profile_import.h"

namespace zarn::core {
namespace {

// A settings value as the profile code sees it, with the caller's own
// judgements (flags, normalised value, canonical and extra texts).
struct Value {
    // The null default matters: null() returns a plain Value{} and relies on this to be a
    // JSON-like null, not an uninitialised kind.
    uint32_t kind = ZARN_PROFILE_NULL;
    std::u16string text;
    double number = 0;
    // Key and value pairs in insertion order. A vector is used for lists as well as objects: list
    // items carry an empty key, and the order here becomes the order of the nodes.
    std::vector<std::pair<std::u16string, Value>> children;
    // Bits that tell the validator what the caller already decided, such as "this value
    // normalised" or "this action is known". They are set by hand in each case, so a case can
    // claim a judgement that its text alone would not suggest.
    uint32_t flags = 0;
    // Meaningful when the ZARN_PROFILE_NORMALISED bit is set; num() sets the two together. A bare
    // 0 here, without the bit, says nothing about the value.
    double normalised = 0;
    // canonical is the caller's standard spelling of a text. extra depends on the kind: num()
    // stores the decimal text quoted as "(got 1.5)", while preset cases store the list of choices
    // quoted after "expected one of:".
    std::u16string canonical, extra;
};

Value ofKind(uint32_t kind) {
    Value v;
    v.kind = kind;
    return v;
}
Value null() { return Value{}; }
// No truth value is stored, because a node has no field for one; the boolean rule can be tested by
// kind alone.
Value boolean() { return ofKind(ZARN_PROFILE_BOOLEAN); }
Value txt(std::u16string t, uint32_t flags = 0, std::u16string canonical = u"", std::u16string extra = u"") {
    Value v = ofKind(ZARN_PROFILE_TEXT);
    v.text = std::move(t);
    v.flags = flags;
    v.canonical = std::move(canonical);
    v.extra = std::move(extra);
    return v;
}
// Gives the text that range messages quote. std::to_string writes six decimals, so 1.001 starts as
// "1.001000" and becomes "1.001". Anything smaller than the sixth decimal is lost, so test numbers
// should not depend on it.
std::u16string numberText(double x) {
    std::string s = std::to_string(x);
    // The decimal point stops this erase from reaching the whole part: "200.000000" shrinks to
    // "200." and keeps its two zeros.
    s.erase(s.find_last_not_of('0') + 1);
    // Drops the point left over from whole numbers, so "200." ends as "200". "nan" and "inf"
    // contain neither zeros nor a point and pass through unchanged.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return std::u16string(s.begin(), s.end());
}
// A number the caller normalised to `normalised` (flag bit 0 set).
Value num(double x, std::optional<double> normalised = std::nullopt) {
    Value v = ofKind(ZARN_PROFILE_NUMBER);
    v.number = x;
    v.extra = numberText(x);
    // Leaving the argument out differs from passing the same number. num(5) has no flag, so a key
    // with caller bounds such as jogSeconds refuses it as out of range; num(12, 12) is accepted
    // because the caller's value agrees; num(200, 48) is refused because the caller clamped it.
    if (normalised) {
        v.flags = ZARN_PROFILE_NORMALISED;
        v.normalised = *normalised;
    }
    return v;
}
Value list(std::vector<Value> items) {
    Value v = ofKind(ZARN_PROFILE_LIST);
    // List items have no name, so the key stays empty; the validator's messages identify them by
    // position, as in mediaFolders[0].
    for (Value& item : items) v.children.emplace_back(u"", std::move(item));
    return v;
}
Value obj(std::vector<std::pair<std::u16string, Value>> members) {
    Value v = ofKind(ZARN_PROFILE_OBJECT);
    v.children = std::move(members);
    return v;
}

// Writes the tree in preorder: a node, then each child's whole subtree. The end index is
// exclusive, so a leaf at index 2 ends at 3, and a reader can jump from a node to its next sibling
// by going to its end. The views point at key and v, so neither may be a temporary that dies
// before the nodes are read.
void flatten(const Value& v, const std::u16string& key, std::vector<ProfileSettingsNode>& nodes) {
    // An index is kept instead of a reference because the recursive calls push more nodes, and a
    // growing vector may move its elements.
    size_t at = nodes.size();
    // The 0 in the seventh place is a placeholder for end, which cannot be known until the
    // children have been written.
    nodes.push_back(ProfileSettingsNode{{key.data(), key.size()},
                                        {v.text.data(), v.text.size()},
                                        {v.canonical.data(), v.canonical.size()},
                                        {v.extra.data(), v.extra.size()},
                                        v.number,
                                        v.normalised,
                                        0,
                                        v.kind,
                                        v.flags});
    for (const auto& [childKey, child] : v.children) flatten(child, childKey, nodes);
    // By now the descendants are in the array, so its size is one past the last of them. For an
    // object holding one list of two texts, the root is 0, the list is 1 and the texts are 2 and
    // 3; the list and the root both end at 4.
    nodes[at].end = nodes.size();
}

// Limits handed to the validator with each call. Cases in the table sit one past several of them:
// 9 audience fields, 513 units in a field, a playlist name of 81 units, 21 gains and 101
// playlists. Changing a number here means moving those cases too. The bounds crossed by 65 media
// folders or a 4097-unit path are not in this array. The last entry picks the stage to run, and 12
// runs the whole sequence.
const std::array<int32_t, 8> kLimits = {8, 512, 10000, 80, 20, 100, 5000, 12};

// Makes messages comparable with plain string literals and readable in test output. Units outside
// ASCII turn into '?', so two messages that differ only in such characters would compare equal.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) out += u < 0x80 ? static_cast<char>(u) : '?';
    return out;
}

// Runs a well-formed tree through the validator and returns its message, where "" means accepted.
// It suits cases about the settings themselves; malformed arrays need validateProfileSettings
// directly, since a refusal is recorded as a failure here.
std::string check(const Value& settings, const std::array<int32_t, 8>& limits = kLimits,
                  const std::u16string& label = u"settings") {
    // The root has no name, but its node still needs a key view, and flatten takes the key by
    // reference, so an empty string that stays alive is kept here.
    static const std::u16string root;
    std::vector<ProfileSettingsNode> nodes;
    flatten(settings, root, nodes);
    ProfileSettingsVerdict verdict = validateProfileSettings(nodes, limits, label);
    // A refused array also has an empty message, which would look just like a pass. This
    // expectation keeps the two apart for the cases that expect "".
    EXPECT_TRUE(verdict.admitted);
    return narrow(verdict.message);
}

// Makes count playlists of one track each, named by the stem plus a running number from 0, so the
// names are distinct. The number counts towards the name length: a stem of 80 units gives "…0"
// with 81 units, one over the limit of 80.
Value playlists(int count, std::u16string nameStem) {
    Value v = ofKind(ZARN_PROFILE_OBJECT);
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        v.children.emplace_back(nameStem + std::u16string(n.begin(), n.end()), list({txt(u"a.mp3")}));
    }
    return v;
}

// Both bits a hotkey needs to get past the caller's judgements. A case that leaves one out shows
// which message that bit controls: without the known-action bit the answer is "is unknown",
// without the valid-sequence bit it is "is invalid".
constexpr uint32_t kHotkeyFine = ZARN_PROFILE_KNOWN_ACTION | ZARN_PROFILE_VALID_SEQUENCE;
// Not equal to itself, so it slips past checks written as "less than low or greater than high".
// The volume and gain cases use it to show that it is still refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Goes through the stages in the order they run. Most settings have a single fault, so the message
// can come from one rule alone; the case with both a bad colour and an unknown key shows that the
// earlier stage wins, even though the colour comes first in the object.
TEST(ProfileImport, MessagesForEachStage) {
    struct Case {
        const char* name;
        Value settings;
        // The full text is compared, so punctuation and the order of the listed choices are part
        // of what is pinned. Empty means the settings must be accepted.
        std::string message;
    };
    // Some pairs mark where a rule turns. One line feed after a colour is tolerated, two are not.
    // A real number may differ from its normalised value by 0.00005 but not by 0.001. 2147483648
    // is one more than a signed 32-bit integer holds, so it is not accepted as a whole number even
    // though its normalised value matches. Theme entries refuse 10.5 but take 256. A playlist name
    // made of a space and U+3000 counts as blank.
    const Case cases[] = {
        {"empty settings", obj({}), ""},
        {"well-formed mix",
         obj({{u"accentColor", txt(u"#a1B2c3")},
              {u"safetyMode", boolean()},
              {u"appearanceMode", txt(u"dark")},
              {u"appVolume", num(0.5)},
              {u"applicationFontSize", num(12, 12)},
              {u"themeEffects", obj({{u"glow", obj({{u"radius", num(-3)}})}})},
              {u"mediaFolders", list({txt(u"C:/Karaoke")})},
              {u"audienceTextFields", list({txt(u"")})},
              {u"audienceTextFieldsEnabled", list({num(3)})},
              {u"hotkeys", obj({{u"showHistoryTab", txt(u"Ctrl+Q", kHotkeyFine, u"Ctrl+Q")}})}}),
         ""},
        // Stage 0
        {"unknown key", obj({{u"colour", txt(u"x")}}), "settings: unknown preference 'colour'"},
        {"unknown key before a bad colour", obj({{u"accentColor", txt(u"red")}, {u"bogus", null()}}),
         "settings: unknown preference 'bogus'"},
        // Stage 1
        {"boolean given as a number", obj({{u"safetyMode", num(1)}}), "settings: safetyMode must be true or false"},
        // Stage 2
        {"colour with a trailing LF", obj({{u"accentColor", txt(u"#A1B2C3\n")}}), ""},
        {"colour of seven digits", obj({{u"accentColor", txt(u"#1234567")}}),
         "Profile file has an invalid color: settings.accentColor"},
        {"colour without #", obj({{u"lyricDisplayColor", txt(u"123456")}}),
         "Profile file has an invalid color: settings.lyricDisplayColor"},
        {"colour with two LFs", obj({{u"accentColor", txt(u"#123456\n\n")}}),
         "Profile file has an invalid color: settings.accentColor"},
        {"custom skin colour", obj({{u"customSkinColors", obj({{u"panelText", txt(u"#12345g")}})}}),
         "Profile file has an invalid color: settings.customSkinColors.panelText"},
        {"colour list that is not a list", obj({{u"audienceTextColors", txt(u"#123456")}}),
         "Profile file has an invalid color list: settings.audienceTextColors"},
        {"colour list item", obj({{u"audienceTextBorderColors", list({txt(u"#123456"), num(3)})}}),
         "Profile file has an invalid color: settings.audienceTextBorderColors[1]"},
        // Stage 3
        {"word in the wrong case", obj({{u"appearanceMode", txt(u"Dark")}}),
         "settings: appearanceMode has an unsupported value 'Dark' (expected one of: dark, light, system)"},
        {"word given as null", obj({{u"appearanceMode", null()}}), "settings: appearanceMode must be text"},
        {"word that is a prefix", obj({{u"singerRotationInsertMode", txt(u"hal")}}),
         "settings: singerRotationInsertMode has an unsupported value 'hal' (expected one of: alwaysLast, fair, "
         "half)"},
        {"word with its separator", obj({{u"commandLabelMode", txt(u"both, icon")}}),
         "settings: commandLabelMode has an unsupported value 'both, icon' (expected one of: both, icon, text)"},
        // Stage 4
        {"theme group named 1abc", obj({{u"themeEffects", obj({{u"1abc", obj({})}})}}),
         "settings: themeEffects has an invalid group"},
        {"theme group that is not an object", obj({{u"themeComponentMetrics", obj({{u"row", num(3)}})}}),
         "settings: themeComponentMetrics has an invalid group"},
        {"theme entry of 10.5", obj({{u"themeEffects", obj({{u"glow", obj({{u"radius", num(10.5)}})}})}}),
         "settings: themeEffects.glow.radius is invalid"},
        {"theme metric of 256", obj({{u"themeComponentMetrics", obj({{u"row", obj({{u"height", num(256)}})}})}}), ""},
        {"theme entry that is not finite",
         obj({{u"themeComponentMetrics", obj({{u"row", obj({{u"height", num(kInf)}})}})}}),
         "settings: themeComponentMetrics.row.height is invalid"},
        {"theme effects not an object", obj({{u"themeEffects", list({})}}), "settings: themeEffects must be an object"},
        // Stage 5
        {"unknown skin preset", obj({{u"skinPreset", txt(u"Neon", 0, u"", u"Classic, Modern")}}),
         "settings: skinPreset has an unsupported value 'Neon'"},
        {"unknown chrome preset", obj({{u"chromeTrim", txt(u"Neon", 0, u"", u"Brass, Steel")}}),
         "settings: chromeTrim has an unsupported value 'Neon' (expected one of: Brass, Steel)"},
        {"known chrome preset", obj({{u"chromeTrim", txt(u"Brass", ZARN_PROFILE_KNOWN_VALUE)}}), ""},
        {"unknown colour role", obj({{u"customSkinColors", obj({{u"panelGlow", txt(u"#123456")}})}}),
         "settings: customSkinColors.panelGlow is unknown"},
        // Stage 6
        {"appVolume 1.5", obj({{u"appVolume", num(1.5)}}), "settings: appVolume is outside 0-1 (got 1.5)"},
        {"chromeThickness 0.5", obj({{u"chromeThickness", num(0.5)}}),
         "settings: chromeThickness is outside 1-5 (got 0.5)"},
        {"musicVolume NaN", obj({{u"musicVolume", num(kNaN)}}), "settings: musicVolume must be a number"},
        {"musicVolume infinite", obj({{u"musicVolume", num(kInf)}}), "settings: musicVolume must be a number"},
        {"musicVolume minus infinity", obj({{u"musicVolume", num(-kInf)}}), "settings: musicVolume must be a number"},
        {"fillerVolume NaN", obj({{u"fillerVolume", num(kNaN)}}), "settings: fillerVolume must be a number"},
        {"musicVolume as text", obj({{u"musicVolume", txt(u"0.5")}}), "settings: musicVolume must be a number"},
        {"dialogScreenIndex 2.5", obj({{u"dialogScreenIndex", num(2.5)}}),
         "settings: dialogScreenIndex must be a whole number"},
        {"dialogScreenIndex 65", obj({{u"dialogScreenIndex", num(65)}}),
         "settings: dialogScreenIndex is outside the supported range (got 65)"},
        {"dialogScreenIndex -1", obj({{u"dialogScreenIndex", num(-1)}}), ""},
        {"whole number beyond 32 bits", obj({{u"jogSeconds", num(2147483648.0, 2147483648.0)}}),
         "settings: jogSeconds must be a whole number"},
        {"caller bounds without a normalised value", obj({{u"jogSeconds", num(5)}}),
         "settings: jogSeconds is outside the supported range (got 5)"},
        {"caller bounds, clamped away", obj({{u"applicationFontSize", num(200, 48)}}),
         "settings: applicationFontSize is outside the supported range (got 200)"},
        {"caller bounds, real number within 0.0001", obj({{u"lyricDisplayScale", num(1.00005, 1.0)}}), ""},
        {"caller bounds, real number off by 0.001", obj({{u"lyricDisplayScale", num(1.001, 1.0)}}),
         "settings: lyricDisplayScale is outside the supported range (got 1.001)"},
        {"cache word limit under its bound", obj({{u"commonSearchCacheWordLimit", num(50)}}),
         "settings: commonSearchCacheWordLimit is outside the supported range (got 50)"},
        {"cache word limit at its bound", obj({{u"commonSearchCacheWordLimit", num(5000)}}), ""},
        // Stage 7
        {"alias instead of the canonical word",
         obj({{u"fillerMode", txt(u"Shuffle", ZARN_PROFILE_NORMALISED, u"shuffle")}}),
         "settings: fillerMode has an unsupported value 'Shuffle'"},
        {"canonical word", obj({{u"fillerMode", txt(u"shuffle", ZARN_PROFILE_NORMALISED, u"shuffle")}}), ""},
        {"word the caller could not normalise", obj({{u"fillerCrossfaderCurve", txt(u"linear", 0, u"linear")}}),
         "settings: fillerCrossfaderCurve has an unsupported value 'linear'"},
        {"blank playlist name", obj({{u"fillerPlaylistName", txt(u" \x3000")}}),
         "settings: fillerPlaylistName is invalid"},
        {"playlist name over the limit", obj({{u"fillerPlaylistName", txt(std::u16string(81, u'p'))}}),
         "settings: fillerPlaylistName is invalid"},
        // Stage 8
        {"reserved shortcut", obj({{u"hotkeys", obj({{u"showQueueTab", txt(u"ctrl+q", kHotkeyFine, u"Ctrl+Q")}})}}),
         "settings: hotkeys.showQueueTab uses a reserved shortcut"},
        {"reserved function key", obj({{u"hotkeys", obj({{u"showLibraryDialog", txt(u"F9", kHotkeyFine, u"F9")}})}}),
         "settings: hotkeys.showLibraryDialog uses a reserved shortcut"},
        {"empty hotkey", obj({{u"hotkeys", obj({{u"showLibraryDialog", txt(u"", kHotkeyFine, u"")}})}}), ""},
        {"unknown action", obj({{u"hotkeys", obj({{u"dance", txt(u"F2", ZARN_PROFILE_VALID_SEQUENCE, u"F2")}})}}),
         "settings: hotkeys.dance is unknown"},
        {"invalid sequence", obj({{u"hotkeys", obj({{u"showQueueTab", txt(u"Ctrl+", ZARN_PROFILE_KNOWN_ACTION)}})}}),
         "settings: hotkeys.showQueueTab is invalid"},
        {"hotkey given as a number", obj({{u"hotkeys", obj({{u"showQueueTab", [] {
                                                                 // Built in a lambda because num() has no way to set
                                                                 // hotkey flags.
                                                                 Value v = num(3);
                                                                 // With both hotkey bits set, the wrong kind is the
                                                                 // one fault left, so the expected message must come
                                                                 // from the text check.
                                                                 v.flags = kHotkeyFine;
                                                                 return v;
                                                             }()}})}}),
         "settings: hotkeys.showQueueTab must be text"},
        // Stage 9
        {"media folder of spaces", obj({{u"mediaFolders", list({txt(u"   ")})}}),
         "settings: mediaFolders[0] cannot be empty"},
        {"too many media folders", obj({{u"mediaFolders", list(std::vector<Value>(65, txt(u"C:/a")))}}),
         "settings: mediaFolders has too many items"},
        {"media folder too long", obj({{u"activeMediaFolders", list({txt(u"a"), txt(std::u16string(4097, u'a'))})}}),
         "settings: activeMediaFolders[1] is too long"},
        {"audience field too long", obj({{u"audienceTextFields", list({txt(std::u16string(513, u'a'))})}}),
         "settings: audienceTextFields[0] is too long"},
        {"too many audience fields", obj({{u"audienceTextFields", list(std::vector<Value>(9, txt(u"a")))}}),
         "settings: audienceTextFields has too many items"},
        {"filler track that is not text", obj({{u"fillerTracks", list({null()})}}),
         "settings: fillerTracks[0] must be text"},
        {"text list that is not a list", obj({{u"fillerTracks", txt(u"a.mp3")}}), "settings: fillerTracks must be a list"},
        // Stage 10
        {"gain as text", obj({{u"equalizerGains", list({txt(u"3")})}}), "settings: equalizerGains[0] must be a number"},
        {"gain outside", obj({{u"equalizerGains", list({num(1, 1), num(2, 2), num(15, 12)})}}),
         "settings: equalizerGains[2] is outside the supported range (got 15)"},
        {"too many gains", obj({{u"fillerDeckBEqualizerGains", list(std::vector<Value>(21, num(0, 0)))}}),
         "settings: fillerDeckBEqualizerGains has too many items"},
        {"gain NaN", obj({{u"equalizerGains", list({num(kNaN, kNaN)})}}),
         "settings: equalizerGains[0] is outside the supported range (got nan)"},
        {"too many colours", obj({{u"audienceTextColors", list(std::vector<Value>(9, txt(u"#000000")))}}),
         "settings: audienceTextColors has too many items"},
        // Stage 11
        {"101 playlists", obj({{u"fillerPlaylists", playlists(101, u"List ")}}),
         "settings: fillerPlaylists has too many playlists"},
        {"100 playlists", obj({{u"fillerPlaylists", playlists(100, u"List ")}}), ""},
        {"playlist name of 81 units", obj({{u"fillerUnshuffledPlaylists", playlists(1, std::u16string(80, u'n'))}}),
         "settings: fillerUnshuffledPlaylists has an invalid playlist name"},
        {"blank track", obj({{u"fillerPlaylists", obj({{u"Party", list({txt(u"a.mp3"), txt(u"\t")})}})}}),
         "settings: fillerPlaylists.Party[1] is invalid"},
        {"playlist that is not a list", obj({{u"fillerPlaylists", obj({{u"Party", txt(u"a.mp3")}})}}),
         "settings: fillerPlaylists.Party must be a list"},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure inside the loop, including the one check() may record,
        // which otherwise would not say which row it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.settings), c.message);
    }
}

// Covers the stage selector in limits[7] and the label that prefixes each path.
TEST(ProfileImport, StagesAndLabels) {
    // Two faults in different stages: the unknown key belongs to stage 0 and the volume to stage
    // 6. Whichever is reported shows which stage ran.
    Value settings = obj({{u"bogus", null()}, {u"appVolume", num(2)}});
    std::array<int32_t, 8> limits = kLimits;
    // With the whole sequence, 'bogus' would be reported first; getting the volume message shows
    // that stage 0 was skipped.
    limits[7] = 6;  // the number stage alone
    EXPECT_EQ(check(settings, limits), "settings: appVolume is outside 0-1 (got 2)");
    limits[7] = 0;
    EXPECT_EQ(check(settings, limits), "settings: unknown preference 'bogus'");
    // One past 12, the value for the whole sequence. Settings without any fault are used, so the
    // message can only be about the selector. The array is still admitted, as this is an ordinary
    // message and not a refusal.
    limits[7] = 13;
    EXPECT_EQ(check(obj({}), limits), "settings: unsupported schema stage");
    limits[7] = -1;
    EXPECT_EQ(check(obj({}), limits), "settings: unsupported schema stage");
    // A nested label is carried through as it is. Most messages begin with it, while the two
    // colour messages place it after their fixed text, which is why those get expectations of
    // their own.
    EXPECT_EQ(check(obj({{u"bogus", null()}}), kLimits, u"venues.2.settings"),
              "venues.2.settings: unknown preference 'bogus'");
    EXPECT_EQ(check(obj({{u"accentColor", null()}}), kLimits, u"venues.1.settings"),
              "Profile file has an invalid color: venues.1.settings.accentColor");
    EXPECT_EQ(check(obj({{u"audienceTextColors", null()}}), kLimits, u"venues.1.settings"),
              "Profile file has an invalid color list: venues.1.settings.audienceTextColors");
}

// Separates a malformed array, which is not admitted and carries no message, from bad settings,
// which are admitted with one. The second half checks the same border at the C entry point, where
// a refusal is a null result.
TEST(ProfileImport, RefusesMalformedNodeArrays) {
    static const std::u16string root;
    // The returned nodes still point into v, so v must stay alive as long as their texts are read;
    // the loop passes settings, which outlives each pass.
    auto flat = [](const Value& v) {
        std::vector<ProfileSettingsNode> nodes;
        flatten(v, root, nodes);
        return nodes;
    };
    // Flattens to five nodes: root 0 ending at 5, mediaFolders 1 ending at 4, "a" 2 ending at 3,
    // "b" 3 ending at 4 and safetyMode 4 ending at 5. The indices in the damage functions depend
    // on this layout.
    Value settings = obj({{u"mediaFolders", list({txt(u"a"), txt(u"b")})}, {u"safetyMode", boolean()}});
    struct Case {
        const char* name;
        // Each function breaks one thing in an otherwise good array. Setting n[3].end to 5, for
        // instance, stays inside the array but reaches past the list that holds it, which ends at
        // 4.
        void (*damage)(std::vector<ProfileSettingsNode>&);
    };
    const Case cases[] = {
        {"root is a list", [](std::vector<ProfileSettingsNode>& n) { n[0].kind = ZARN_PROFILE_LIST; }},
        {"root ends early", [](std::vector<ProfileSettingsNode>& n) { n[0].end = n.size() - 1; }},
        {"an end at its own node", [](std::vector<ProfileSettingsNode>& n) { n[2].end = 2; }},
        {"an end past its parent", [](std::vector<ProfileSettingsNode>& n) { n[3].end = 5; }},
        {"an end past the array", [](std::vector<ProfileSettingsNode>& n) { n[4].end = 6; }},
        {"a text view with a null pointer", [](std::vector<ProfileSettingsNode>& n) { n[2].text = Utf16View{nullptr, 2}; }},
    };
    const std::u16string label = u"settings";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ProfileSettingsNode> nodes = flat(settings);
        // Stops before the damage functions index up to n[4], should the layout ever change.
        ASSERT_EQ(nodes.size(), 5u);
        // Shows that the array is admitted before the damage, so the refusal below is due to that
        // one edit.
        EXPECT_TRUE(validateProfileSettings(nodes, kLimits, label).admitted);
        c.damage(nodes);
        ProfileSettingsVerdict verdict = validateProfileSettings(nodes, kLimits, label);
        EXPECT_FALSE(verdict.admitted);
        EXPECT_TRUE(verdict.message.empty());
    }

    // A lone root, the smallest array that is accepted, so the calls below fail because of the
    // argument they spoil.
    std::vector<ProfileSettingsNode> nodes = flat(obj({}));
    Utf16View out{};
    // A count of zero is refused even with a good pointer, because there must be a root node.
    EXPECT_EQ(zarn_lib_dj_profile_import(nodes.data(), 0, kLimits.data(), label.data(), label.size(), &out), nullptr);
    EXPECT_EQ(zarn_lib_dj_profile_import(nodes.data(), 1, nullptr, label.data(), label.size(), &out), nullptr);
    // Moves the label one byte along, giving an address that is misaligned for char16_t. The
    // length of 2 keeps the range inside the real text, so alignment is the only thing wrong.
    EXPECT_EQ(zarn_lib_dj_profile_import(nodes.data(), 1, kLimits.data(),
                                         reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(label.data()) + 1),
                                         2, &out),
              nullptr);
    EXPECT_EQ(zarn_lib_dj_profile_import(nodes.data(), 1, kLimits.data(), label.data(), label.size(), nullptr), nullptr);
    // Writing the answer into this slot would overwrite the nodes being read, so an overlapping
    // output is refused.
    EXPECT_EQ(zarn_lib_dj_profile_import(nodes.data(), 1, kLimits.data(), label.data(), label.size(),
                                         reinterpret_cast<Utf16View*>(nodes.data())),
              nullptr)
        << "slot inside the node array";
    zarn_dj_profile_result* result =
        zarn_lib_dj_profile_import(nodes.data(), 1, kLimits.data(), label.data(), label.size(), &out);
    // Success gives a non-null result even when there is nothing to complain about; the empty
    // message shows as a count of 0 in out.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(out.count, 0u);
    // The caller releases a result through this function. Passing null is allowed, so a refused
    // call needs no special path before the release.
    zarn_lib_dj_profile_result_free(result);
    zarn_lib_dj_profile_result_free(nullptr);
}

TEST(ProfileImport, HeaderStatusAndVenues) {
    // Pairs of fact bits and expected status. Without bit 0 the status is 1 even if the other four
    // are set (0x1E). Bit 1 without bit 2 gives 2 (0x3). Then a missing bit 3 gives 3 (0x1, 0x7)
    // and a missing bit 4 gives 4 (0xF). 0x19 has neither bit 1 nor bit 2 and still gives 0, so
    // bit 2 counts only when bit 1 is set.
    const std::pair<uint32_t, uint32_t> headers[] = {
        {0, 1}, {0x1E, 1}, {0x3, 2}, {0x1, 3}, {0x7, 3}, {0xF, 4}, {0x1F, 0}, {0x19, 0}};
    for (auto [facts, status] : headers) EXPECT_EQ(classifyProfileFileHeader(facts), status) << facts;

    // A venue counts when both low bits are set, so 3 passes while 1 and 2 do not; the answer
    // holds positions, not flags. The next line shows that higher bits are ignored, as 7 and 0xFF
    // pass and 4 does not.
    EXPECT_EQ(importableVenuePositions({3, 1, 3, 2}), (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(importableVenuePositions({7, 0xFF, 4}), (std::vector<uint64_t>{0, 1}));
    EXPECT_TRUE(importableVenuePositions({}).empty());
    // 150 venues qualify but 100 come back: the result is cut to the first hundred, at positions 0
    // to 99.
    std::vector<uint8_t> many(150, 3);
    std::vector<uint64_t> positions = importableVenuePositions(many);
    ASSERT_EQ(positions.size(), 100u);
    EXPECT_EQ(positions.back(), 99u);

    uint64_t room[100];
    const uint8_t flags[] = {3};
    // One venue would need one slot, yet room for 99 is refused: the output must have space for
    // the full hundred whatever the input count.
    EXPECT_EQ(zarn_lib_dj_profile_venue_positions(flags, 1, room, 99), -1);
    EXPECT_EQ(zarn_lib_dj_profile_venue_positions(flags, 1, nullptr, 100), -1);
    EXPECT_EQ(zarn_lib_dj_profile_venue_positions(nullptr, 1, room, 100), -1);
    // Input and output share memory here, so writing positions would overwrite flags still to be
    // read.
    EXPECT_EQ(zarn_lib_dj_profile_venue_positions(reinterpret_cast<const uint8_t*>(room), 8, room, 100), -1);
    // Only one flag exists behind the pointer, so the refusal has to come from the count itself,
    // before the flags are read.
    EXPECT_EQ(zarn_lib_dj_profile_venue_positions(flags, 1, room, uint64_t{1} << 60), -1);
}

}  // namespace
}  // namespace zarn::core
