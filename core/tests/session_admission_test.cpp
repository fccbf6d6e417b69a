/*
 * Checks the rules that decide whether a saved session or a session in the legacy format is
 * admitted. A table case starts from a session that passes, applies one change through a function
 * pointer, and compares the verdict, so a refusal can be put down to that change. The
 * saved-session verdict is a plain yes or no; the legacy one is a status number naming the first
 * failed rule, plus a value. The tables go through the vector-taking admit functions, while broken
 * pointers and sizes are passed straight to the zarn_lib entries, since a vector cannot express
 * them.
 */
#include "persisted_events/session_admission.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "zarn/sessions.h"

namespace zarn::core {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Saved sessions ------------------------------------------------------

struct SavedSession {
    // Nothing ties the counts in the header to the entries vector. A test that adds or removes
    // entries has to set the counts itself, unless the mismatch is what it checks.
    SavedSessionHeader header{2, 0, 10, 0, 0};
    std::vector<SavedSingerSummary> singers;
    std::vector<SavedEntrySummary> entries;
};

// Gives an acceptable singer with the chosen id, so a case has to spoil just the field it is
// about.
SavedSingerSummary singer(int32_t id) { return SavedSingerSummary{id, 1, 4}; }

SavedEntrySummary entry(int32_t singerId, bool fromHistory = false) {
    SavedEntrySummary e{};
    // Zero-initialising would leave the unused slots holding id 0, which is a meaningful partner
    // id in these tests. They are set to -1 instead, while partnerCount stays 0.
    for (SavedPartnerSummary& p : e.partners) p = SavedPartnerSummary{-1, 0, -1.0, 0};
    e.singerId = singerId;
    // An entry starts out as an object with a path, enough to pass without a song id. The cast
    // gives both arms of the conditional the same unsigned type.
    e.facts = ZARN_SAVED_ENTRY_OBJECT | ZARN_SAVED_ENTRY_HAS_PATH | (fromHistory ? uint32_t{ZARN_SAVED_ENTRY_FROM_HISTORY} : 0u);
    return e;
}

// The id is stored twice, as an integer and as a double. The two must agree for the partner to be
// accepted, which is what the fraction and NaN cases break.
SavedPartnerSummary partner(int32_t id) {
    return SavedPartnerSummary{id, 0xF, static_cast<double>(id), 3};
}

// Marks the partners as present and as a list, two separate facts that a case can take apart again
// afterwards.
void setPartners(SavedEntrySummary& e, std::vector<SavedPartnerSummary> partners) {
    e.facts |= ZARN_SAVED_ENTRY_PARTNERS | ZARN_SAVED_ENTRY_PARTNERS_LIST;
    // The count records the full size even when the list is longer than the four slots filled
    // below, so count and stored partners can differ.
    e.partnerCount = partners.size();
    for (size_t i = 0; i < partners.size() && i < 4; ++i) e.partners[i] = partners[i];
}

// The caller gives the units because they can differ from the bytes: the accented letter in the
// cases below is 2 bytes but 1 unit.
void setProvider(SavedEntrySummary& e, const std::string& code, int32_t units) {
    e.facts |= ZARN_SAVED_ENTRY_PROVIDER | ZARN_SAVED_ENTRY_PROVIDER_TEXT;
    e.providerUnits = units;
    e.providerByteCount = static_cast<int32_t>(code.size());
    // The copy stops at 12 bytes, while providerByteCount keeps the real size.
    std::memcpy(e.providerBytes, code.data(), std::min<size_t>(code.size(), 12));
}

// Two singers, one queue entry with singer 1, one history entry.
SavedSession baseSession() {
    // The order of entries matters: queue entries come first, then history, then optionally one
    // current performance. With counts 1 and 1, index 0 is the queue entry, index 1 the history
    // entry, and index 2 would be the current one.
    SavedSession s;
    s.header.queueCount = 1;
    s.header.historyCount = 1;
    s.singers = {singer(1), singer(2)};
    s.entries = {entry(1), entry(2, true)};
    return s;
}

TEST(SavedSession, AcceptsAndRefuses) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*change)(SavedSession&);
        bool admitted;
    };
    // The entry total must be queueCount plus historyCount, or one more for a current performance.
    // With 1 + 1, two or three entries pass, while one or four are refused. A size is tested on
    // both sides of its limit where the limit is inclusive, as with 131072 and 131073 for the
    // media folder.
    const Case cases[] = {
        {"base session", [](SavedSession&) {}, true},
        {"schema version 1", [](SavedSession& s) { s.header.schemaVersion = 1; }, true},
        {"schema version 3", [](SavedSession& s) { s.header.schemaVersion = 3; }, false},
        {"schema version absent", [](SavedSession& s) { s.header.schemaVersion = 0; }, false},
        {"media folder of 131072 bytes", [](SavedSession& s) { s.header.mediaFolderBytes = 131072; }, true},
        {"media folder of 131073 bytes", [](SavedSession& s) { s.header.mediaFolderBytes = 131073; }, false},
        {"a current performance", [](SavedSession& s) { s.entries.push_back(entry(1)); }, true},
        {"one entry too many", [](SavedSession& s) { s.entries = {entry(1), entry(2, true), entry(1), entry(1)}; },
         false},
        {"one entry too few", [](SavedSession& s) { s.entries.pop_back(); }, false},
        {"history flag on a queue entry", [](SavedSession& s) { s.entries[0].facts |= ZARN_SAVED_ENTRY_FROM_HISTORY; },
         false},
        {"current performance marked as history",
         [](SavedSession& s) { s.entries.push_back(entry(1, true)); }, false},
        {"entry that is not an object", [](SavedSession& s) { s.entries[0].facts &= ~uint32_t{ZARN_SAVED_ENTRY_OBJECT}; },
         false},
        {"singer id 0", [](SavedSession& s) { s.singers[1].id = 0; }, false},
        {"duplicate singer id", [](SavedSession& s) { s.singers[1].id = 1; }, false},
        {"singer not an object", [](SavedSession& s) { s.singers[0].isObject = 0; }, false},
        {"singer with an empty name", [](SavedSession& s) { s.singers[0].nameBytes = 0; }, false},
        {"singer name of 1025 bytes", [](SavedSession& s) { s.singers[0].nameBytes = 1025; }, false},
        {"queue entry of singer 0", [](SavedSession& s) { s.entries[0].singerId = 0; }, false},
        {"history entry of singer 0", [](SavedSession& s) { s.entries[1].singerId = 0; }, true},
        {"history entry without a singer", [](SavedSession& s) { s.entries[1].singerId = -1; }, false},
        {"no path and song 0", [](SavedSession& s) { s.entries[0].facts &= ~uint32_t{ZARN_SAVED_ENTRY_HAS_PATH}; },
         false},
        {"no path and song 7",
         [](SavedSession& s) {
             // An entry needs a path or a nonzero song id. The case before this one removes the
             // path and leaves the song at 0, which is refused; song 7 makes up for the missing
             // path.
             s.entries[0].facts &= ~uint32_t{ZARN_SAVED_ENTRY_HAS_PATH};
             s.entries[0].songId = 7;
         },
         true},
        {"archive members on a path that is not a ZIP",
         [](SavedSession& s) { s.entries[0].facts |= ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS | ZARN_SAVED_ENTRY_MEMBERS_PASS; },
         false},
        {"archive members on a ZIP",
         [](SavedSession& s) {
             // Same facts as in the refused case above plus PATH_ZIP, so the ZIP path alone turns
             // the verdict.
             s.entries[0].facts |=
                 ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS | ZARN_SAVED_ENTRY_MEMBERS_PASS | ZARN_SAVED_ENTRY_PATH_ZIP;
         },
         true},
        {"current archive as an empty object",
         [](SavedSession& s) { s.header.archiveFacts = ZARN_SAVED_ARCHIVE_PRESENT | ZARN_SAVED_ARCHIVE_OBJECT; }, true},
        {"current archive that is not an object",
         [](SavedSession& s) { s.header.archiveFacts = ZARN_SAVED_ARCHIVE_PRESENT; }, false},
        {"current archive whose path is not a ZIP",
         [](SavedSession& s) { s.header.archiveFacts = 0xFF & ~uint32_t{ZARN_SAVED_ARCHIVE_PATH_ZIP}; }, false},
        {"current archive complete", [](SavedSession& s) { s.header.archiveFacts = 0xFF; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session for each case keeps one change from leaking into the next. The first
        // case, which changes nothing, shows that this starting point is admitted.
        SavedSession s = baseSession();
        c.change(s);
        EXPECT_EQ(admitSavedSession(s.header, s.singers, s.entries), c.admitted);
    }
}

// Partner rules are stricter in the queue than in history. entries[0] is the queue entry of singer
// 1 and entries[1] the history entry of singer 2, so the index picks the rule set: ids 0 and 9 are
// refused at index 0 and accepted at index 1.
TEST(SavedSession, PartnersAndProviders) {
    struct Case {
        const char* name;
        void (*change)(SavedSession&);
        bool admitted;
    };
    const Case cases[] = {
        {"a known partner", [](SavedSession& s) { setPartners(s.entries[0], {partner(2)}); }, true},
        {"partner 0 in the queue", [](SavedSession& s) { setPartners(s.entries[0], {partner(0)}); }, false},
        {"partner 0 in history", [](SavedSession& s) { setPartners(s.entries[1], {partner(0)}); }, true},
        {"unknown partner in the queue", [](SavedSession& s) { setPartners(s.entries[0], {partner(9)}); }, false},
        {"unknown partner in history", [](SavedSession& s) { setPartners(s.entries[1], {partner(9)}); }, true},
        {"partner -1 last", [](SavedSession& s) { setPartners(s.entries[0], {partner(2), partner(-1)}); }, true},
        {"partner -1 followed by another",
         [](SavedSession& s) { setPartners(s.entries[0], {partner(-1), partner(2)}); }, false},
        {"the same partner twice", [](SavedSession& s) { setPartners(s.entries[0], {partner(2), partner(2)}); },
         false},
        {"the entry's own singer as partner", [](SavedSession& s) { setPartners(s.entries[0], {partner(1)}); },
         false},
        {"five partners",
         [](SavedSession& s) {
             // Four partners fill the slots and the count is then raised to 5 by hand. Using the
             // history entry matters: ids 3 to 6 are unknown singers, which history allows, so the
             // count is the one thing wrong.
             setPartners(s.entries[1], {partner(3), partner(4), partner(5), partner(6)});
             s.entries[1].partnerCount = 5;
         },
         false},
        {"partners not a list",
         [](SavedSession& s) {
             setPartners(s.entries[0], {});
             // setPartners set both facts, so clearing this one describes partners that are
             // present but not a list. An entry with neither fact passes, as the base session
             // shows.
             s.entries[0].facts &= ~uint32_t{ZARN_SAVED_ENTRY_PARTNERS_LIST};
         },
         false},
        {"partner id given as a fraction",
         [](SavedSession& s) {
             SavedPartnerSummary p = partner(2);
             // The integer id stays 2, a known singer, so the refusal has to come from the number.
             p.singerIdNumber = 2.5;
             setPartners(s.entries[0], {p});
         },
         false},
        {"partner id number NaN",
         [](SavedSession& s) {
             SavedPartnerSummary p = partner(2);
             // NaN compares unequal to every number, itself included, so a check written as a
             // range test with the wrong sense would let it through.
             p.singerIdNumber = kNaN;
             setPartners(s.entries[0], {p});
         },
         false},
        {"partner with a blank name",
         [](SavedSession& s) {
             SavedPartnerSummary p = partner(2);
             // Clears the highest of the four bits that partner() sets with 0xF and leaves the
             // other three.
             p.facts = 0x7;
             setPartners(s.entries[0], {p});
         },
         false},
        {"two-letter provider", [](SavedSession& s) { setProvider(s.entries[0], "SC", 2); }, true},
        {"lower-case provider", [](SavedSession& s) { setProvider(s.entries[0], "sf", 2); }, true},
        {"empty provider", [](SavedSession& s) { setProvider(s.entries[0], "", 0); }, true},
        {"four-character provider", [](SavedSession& s) { setProvider(s.entries[0], "ABCD", 4); }, false},
        {"provider with a dash", [](SavedSession& s) { setProvider(s.entries[0], "A-B", 3); }, false},
        {"provider with a multi-byte letter", [](SavedSession& s) { setProvider(s.entries[0], "\xc3\xa9", 1); },
         false},
        {"provider of broken UTF-8", [](SavedSession& s) { setProvider(s.entries[0], "\xff", 1); }, false},
        {"provider that is not text",
         [](SavedSession& s) {
             // "SC" passes as text in an earlier case, so removing the text fact is what gets it
             // refused.
             setProvider(s.entries[0], "SC", 2);
             s.entries[0].facts &= ~uint32_t{ZARN_SAVED_ENTRY_PROVIDER_TEXT};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedSession s = baseSession();
        c.change(s);
        EXPECT_EQ(admitSavedSession(s.header, s.singers, s.entries), c.admitted);
    }
}

TEST(SavedSession, ListLimits) {
    SavedSession s = baseSession();
    // With zero counts and no entries, removing singers 1 and 2 further down cannot leave an entry
    // that refers to a missing singer.
    s.header.queueCount = 0;
    s.header.historyCount = 0;
    s.entries.clear();
    // Adds ids 3 to 10002. Together with the two base singers that makes 10002, and the erase
    // below brings it to exactly 10000 with distinct ids.
    for (int32_t id = 1; id <= 10000; ++id) s.singers.push_back(singer(id + 2));
    s.singers.erase(s.singers.begin(), s.singers.begin() + 2);
    ASSERT_EQ(s.singers.size(), 10000u);
    EXPECT_TRUE(admitSavedSession(s.header, s.singers, s.entries));
    // Id 1 was erased above, so it is no duplicate here and the list length is what gets refused.
    s.singers.push_back(singer(1));
    EXPECT_FALSE(admitSavedSession(s.header, s.singers, s.entries));

    SavedSession big = baseSession();
    big.header.queueCount = 100000;
    big.header.historyCount = 100000;
    // Builds the largest accepted session: 100000 queue entries, 100000 history entries and one
    // current performance, 200001 in total, in the order the counts require.
    big.entries.assign(100000, entry(1));
    big.entries.insert(big.entries.end(), 100000, entry(2, true));
    big.entries.push_back(entry(1));
    EXPECT_TRUE(admitSavedSession(big.header, big.singers, big.entries));
    big.entries.push_back(entry(1));
    EXPECT_FALSE(admitSavedSession(big.header, big.singers, big.entries));
    // The call passes 200001 entries, leaving the last one out. That equals 100001 + 100000, so
    // the total agrees with the header even though the queue count is over its limit.
    big.header.queueCount = 100001;
    EXPECT_FALSE(zarn_lib_saved_session_check(&big.header, big.singers.data(), big.singers.size(), big.entries.data(),
                                              200001));
    EXPECT_EQ(zarn_lib_saved_session_check(nullptr, nullptr, 0, nullptr, 0), 0);
    // A null singer array is refused because its stated length is 1.
    EXPECT_EQ(zarn_lib_saved_session_check(&big.header, nullptr, 1, nullptr, 0), 0);
}

// ---- Legacy sessions -----------------------------------------------------

struct LegacySession {
    // These defaults pass with status 0: version 2, an empty media folder, numeric position and
    // volumes, and the list mask 0xF with its four bits set.
    LegacySessionSummary summary{2, ZARN_LEGACY_MEDIA_FOLDER_EMPTY | ZARN_LEGACY_POSITION_NUMBER |
                                        ZARN_LEGACY_MUSIC_VOLUME_NUMBER | ZARN_LEGACY_FILLER_VOLUME_NUMBER,
                                 0xF, 0.0, 0.5, 0.5};
    std::vector<LegacySingerSummary> singers;
    std::vector<LegacyEntrySummary> entries;
};

constexpr uint32_t kAbsoluteSong = ZARN_LEGACY_ENTRY_HAS_SONG_PATH | ZARN_LEGACY_ENTRY_SONG_PATH_ABSOLUTE;
// Everything a relative path needs is set except ZARN_LEGACY_ENTRY_RELATIVE_NO_PARENT, so the
// parent step is the single defect. Adding that bit makes the entry acceptable.
constexpr uint32_t kRelativeDotDot = kAbsoluteSong | ZARN_LEGACY_ENTRY_RELATIVE_PRESENT |
                                     ZARN_LEGACY_ENTRY_RELATIVE_NOT_EMPTY | ZARN_LEGACY_ENTRY_RELATIVE_IS_RELATIVE |
                                     ZARN_LEGACY_ENTRY_MEDIA_FOLDER_SET | ZARN_LEGACY_ENTRY_PATHS_AGREE;

TEST(LegacySession, StatusOfTheFirstFailedRule) {
    struct Case {
        const char* name;
        void (*change)(LegacySession&);
        uint64_t status;
    };
    // The lists mask has one bit per list, and clearing a bit gives that list's own status: 0xE
    // gives 3 for singers, 0xD gives 4 for the queue, 0xB gives 5 for history and 0x7 gives 6 for
    // filler tracks. Position faults share status 7 and volume faults share 8, whether the value
    // is out of range, not finite or not a number kind.
    const Case cases[] = {
        {"empty version 2 session", [](LegacySession&) {}, 0},
        {"version 3", [](LegacySession& s) { s.summary.version = 3; }, 1},
        {"relative media folder", [](LegacySession& s) { s.summary.facts &= ~uint32_t{ZARN_LEGACY_MEDIA_FOLDER_EMPTY}; },
         2},
        {"absolute media folder",
         [](LegacySession& s) {
             // Clearing the empty fact alone is the refused case above, status 2. A folder that is
             // not empty has to be marked absolute as well.
             s.summary.facts &= ~uint32_t{ZARN_LEGACY_MEDIA_FOLDER_EMPTY};
             s.summary.facts |= ZARN_LEGACY_MEDIA_FOLDER_ABSOLUTE;
         },
         0},
        {"no singers list", [](LegacySession& s) { s.summary.lists = 0xE; }, 3},
        {"no queue list", [](LegacySession& s) { s.summary.lists = 0xD; }, 4},
        {"no history list", [](LegacySession& s) { s.summary.lists = 0xB; }, 5},
        {"no filler tracks list", [](LegacySession& s) { s.summary.lists = 0x7; }, 6},
        {"position -1", [](LegacySession& s) { s.summary.position = -1; }, 7},
        {"position -0", [](LegacySession& s) { s.summary.position = -0.0; }, 0},
        {"position NaN", [](LegacySession& s) { s.summary.position = kNaN; }, 7},
        {"position infinite", [](LegacySession& s) { s.summary.position = kInf; }, 7},
        {"position overflowing in milliseconds", [](LegacySession& s) { s.summary.position = 1e307; }, 7},
        {"position not a number kind",
         [](LegacySession& s) { s.summary.facts &= ~uint32_t{ZARN_LEGACY_POSITION_NUMBER}; }, 7},
        {"music volume 1.01", [](LegacySession& s) { s.summary.musicVolume = 1.01; }, 8},
        {"music volume NaN", [](LegacySession& s) { s.summary.musicVolume = kNaN; }, 8},
        {"music volume infinite", [](LegacySession& s) { s.summary.musicVolume = kInf; }, 8},
        {"music volume minus infinity", [](LegacySession& s) { s.summary.musicVolume = -kInf; }, 8},
        {"filler volume NaN", [](LegacySession& s) { s.summary.fillerVolume = kNaN; }, 8},
        {"filler volume -0.01", [](LegacySession& s) { s.summary.fillerVolume = -0.01; }, 8},
        {"volumes at their bounds",
         [](LegacySession& s) {
             // Both ends of the volume range, 0 and 1, are accepted.
             s.summary.musicVolume = 0;
             s.summary.fillerVolume = 1;
         },
         0},
        {"music volume not a number kind",
         [](LegacySession& s) { s.summary.facts &= ~uint32_t{ZARN_LEGACY_MUSIC_VOLUME_NUMBER}; }, 8},
        {"two singers with id 4", [](LegacySession& s) { s.singers = {{4, 3}, {4, 2}}; }, 9},
        {"singer id 0", [](LegacySession& s) { s.singers = {{0, 3}}; }, 9},
        {"singer with a blank name", [](LegacySession& s) { s.singers = {{4, 0}}; }, 9},
        {"queue entry of a known singer",
         [](LegacySession& s) {
             // The same entry without this singer gives status 10 in the next case. An entry
             // lacking the history fact counts as a queue entry and must name a listed singer.
             s.singers = {{4, 3}};
             s.entries = {{4, kAbsoluteSong}};
         },
         0},
        {"queue entry of an unknown singer", [](LegacySession& s) { s.entries = {{4, kAbsoluteSong}}; }, 10},
        {"history entry of an unknown singer",
         [](LegacySession& s) { s.entries = {{4, kAbsoluteSong | ZARN_LEGACY_ENTRY_FROM_HISTORY}}; }, 0},
        {"entry without a singer",
         [](LegacySession& s) { s.entries = {{-1, kAbsoluteSong | ZARN_LEGACY_ENTRY_FROM_HISTORY}}; }, 10},
        {"entry with a relative song path",
         [](LegacySession& s) { s.entries = {{0, ZARN_LEGACY_ENTRY_HAS_SONG_PATH | ZARN_LEGACY_ENTRY_FROM_HISTORY}}; },
         10},
        {"relative path with .. in version 2",
         [](LegacySession& s) { s.entries = {{0, kRelativeDotDot | ZARN_LEGACY_ENTRY_FROM_HISTORY}}; }, 11},
        {"relative path with .. in version 1",
         [](LegacySession& s) {
             // The rule behind status 11 applies to version 2; the same entry in version 1 passes.
             s.summary.version = 1;
             s.entries = {{0, kRelativeDotDot | ZARN_LEGACY_ENTRY_FROM_HISTORY}};
         },
         0},
        {"consistent relative path",
         [](LegacySession& s) {
             s.entries = {{0, kRelativeDotDot | ZARN_LEGACY_ENTRY_RELATIVE_NO_PARENT | ZARN_LEGACY_ENTRY_FROM_HISTORY}};
         },
         0},
        {"rule 10 of a later entry comes after rule 11 of an earlier one",
         [](LegacySession& s) {
             // Pins the checking order: entries are taken one after the other, with both rules run
             // on an entry before the next. The second entry is a queue entry of unknown singer 9
             // and would give 10, but the first has already failed with 11.
             s.entries = {{0, kRelativeDotDot | ZARN_LEGACY_ENTRY_FROM_HISTORY}, {9, kAbsoluteSong}};
         },
         11},
        {"current holding a number", [](LegacySession& s) { s.summary.facts |= ZARN_LEGACY_CURRENT_MALFORMED; }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacySession s;
        c.change(s);
        LegacySessionStatus status = admitLegacySession(s.summary, s.singers, s.entries);
        EXPECT_EQ(status.status, c.status);
        // A refused session must report 0 as its value, so the position of a rejected file cannot
        // be picked up by mistake.
        if (c.status != 0) {
            EXPECT_EQ(status.value, 0.0);
        }
    }
}

TEST(LegacySession, ValueIsThePositionInMilliseconds) {
    LegacySession s;
    // Seconds times 1000: 83.25 becomes 83250, and both are exact in binary, so a plain equality
    // test works. The same multiplication is why 1e307 is refused in the table above: 1e310 does
    // not fit in a double.
    s.summary.position = 83.25;
    LegacySessionStatus status = admitLegacySession(s.summary, s.singers, s.entries);
    EXPECT_EQ(status.status, 0u);
    EXPECT_EQ(status.value, 83250.0);
}

TEST(LegacySession, RefusedCallsReadAsStatusSeven) {
    LegacySession s;
    // 99 is a marker that no rule produces. Finding it again at the end shows that the refused
    // calls wrote nothing to the slot.
    LegacySessionStatus out{99, 99};
    EXPECT_EQ(zarn_lib_legacy_session_check(nullptr, nullptr, 0, nullptr, 0, &out), 0);
    EXPECT_EQ(zarn_lib_legacy_session_check(&s.summary, nullptr, 3, nullptr, 0, &out), 0);
    EXPECT_EQ(zarn_lib_legacy_session_check(&s.summary, nullptr, 0, nullptr, 0, nullptr), 0);
    // Alignment to 8 lets the same bytes be viewed as a summary and as a status slot. Both views
    // start at the same address, so writing the status would overwrite the summary being read.
    alignas(8) unsigned char storage[sizeof(LegacySessionSummary)] = {};
    std::memcpy(storage, &s.summary, sizeof s.summary);
    EXPECT_EQ(zarn_lib_legacy_session_check(reinterpret_cast<LegacySessionSummary*>(storage), nullptr, 0, nullptr, 0,
                                            reinterpret_cast<LegacySessionStatus*>(storage)),
              0)
        << "status slot over the summary";
    // Address 8 is not null but cannot be read, so the call has to be refused from the count
    // alone, before a singer is touched.
    EXPECT_EQ(zarn_lib_legacy_session_check(&s.summary, reinterpret_cast<const LegacySingerSummary*>(8),
                                            UINT64_MAX / 8, nullptr, 0, &out),
              0)
        << "singer array size overflows";
    EXPECT_EQ(out.status, 99u);
}

}  // namespace
}  // namespace zarn::core
