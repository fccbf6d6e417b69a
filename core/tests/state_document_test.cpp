// The state capture document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "operations/operation_result.h"
#include "state_document/state_document.h"

namespace zarn::core {
namespace {

// Passes null as the third argument, and with it EmptyStateExactly expects no undoCount among the
// fields.
OperationResult capture(const LibraryState& state) {
    OperationResult result;
    captureCoreState(result, state, nullptr);
    return result;
}

TEST(StateDocument, EmptyStateExactly) {
    LibraryState state;
    state.musicVolume = 0.5;
    OperationResult result = capture(state);
    // Compared as raw text, not parsed, so key order, spacing and number form are all part of the
    // test. The adjacent raw literals join into one string without line breaks.
    EXPECT_EQ(result.json,
              R"({"status":"ok","playback":{"status":"stopped","musicVolume":0.5},"library":{"songCount":0},)"
              R"("singers":[],"queue":[],"current":null,"history":[],)"
              R"("truncated":{"singers":false,"queue":false,"history":false}})");
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.message, "State captured");
    EXPECT_EQ(result.fields.at("message"), "State captured");
    EXPECT_EQ(result.fields.at("playbackStatus"), "stopped");
    EXPECT_EQ(result.fields.count("undoCount"), 0u);
}

TEST(StateDocument, ListsCutAfterAThousand) {
    // The two rows sit on either side of the limit: 1000 singers are listed in full, while 1001
    // leave 1000 listed and set the truncated flag.
    struct Row {
        size_t singers;
        size_t listed;
        bool truncated;
    } rows[] = {{1000, 1000, false}, {1001, 1000, true}};
    for (const Row& row : rows) {
        LibraryState state;
        for (size_t i = 0; i < row.singers; ++i) state.addSinger("S" + std::to_string(i));
        OperationResult result = capture(state);
        nlohmann::json document = nlohmann::json::parse(result.json);
        EXPECT_EQ(document["singers"].size(), row.listed) << row.singers;
        EXPECT_EQ(document["truncated"]["singers"], row.truncated) << row.singers;
        // The count field keeps the full number where the list is cut: 1001 here beside 1000
        // listed.
        EXPECT_EQ(result.fields.at("singerCount"), std::to_string(row.singers));
        EXPECT_EQ(document["singers"][0]["name"], "S0");
    }
}

TEST(StateDocument, EntriesTextsAndNumbers) {
    LibraryState state;
    Song song;
    song.path = "/m/a.mp3";
    song.title = "T\"itle";
    int32_t songId = state.addSong(song);
    int32_t singer = state.addSinger("Ann \"A\"\nB caf\xc3\xa9");
    int32_t partner = state.addSinger("Bob");
    ASSERT_GT(state.enqueueForSinger(songId, singer), 0);
    int32_t second = state.enqueueForSinger(songId, singer);
    ASSERT_GT(second, 0);
    int32_t partners[] = {partner};
    // Just the second entry gets a partner, so one document shows both forms: no partners key on
    // the first entry, an array of one on the second.
    ASSERT_TRUE(state.setQueuedEntryPartners(second, partners, ""));
    HistoryEntry played;
    played.singerId = singer;
    played.singerName = "Ann";
    played.song = *state.findSongById(songId);
    played.playedAt = 1734567890.25;
    ASSERT_TRUE(state.appendHistory(played));
    state.musicVolume = 1;
    state.playbackState = 9;

    OperationResult result = capture(state);
    // These look at the text because parsing would hide the number form. A volume of 1 has no
    // decimal point, and 1734567890.25 keeps six significant digits as 1.73457e+09.
    EXPECT_NE(result.json.find(R"("musicVolume":1})"), std::string::npos);
    EXPECT_NE(result.json.find(R"("playedAt":1.73457e+09)"), std::string::npos);
    // The quotes are escaped, the newline given to addSinger shows as a space, and the two UTF-8
    // bytes of the accented letter stay as they are.
    EXPECT_NE(result.json.find("Ann \\\"A\\\" B caf\xc3\xa9"), std::string::npos) << result.json;
    nlohmann::json document = nlohmann::json::parse(result.json);
    EXPECT_EQ(document["playback"]["status"], "unknown");
    ASSERT_EQ(document["queue"].size(), 2u);
    EXPECT_FALSE(document["queue"][0].contains("partners"));
    ASSERT_EQ(document["queue"][1]["partners"].size(), 1u);
    EXPECT_EQ(document["queue"][1]["partners"][0]["singer"], "Bob");
    EXPECT_EQ(document["queue"][0]["song"]["title"], "T\"itle");
    EXPECT_EQ(document["history"][0]["song"]["path"], "/m/a.mp3");
    EXPECT_EQ(result.fields.at("queueCount"), "2");
    EXPECT_EQ(result.fields.at("historyCount"), "1");
}

TEST(StateDocument, OldestHistoryListedFirst) {
    LibraryState state;
    Song song;
    song.path = "/m/a.mp3";
    song.title = "a";
    int32_t songId = state.addSong(song);
    // Play times 0 to 1000 make one entry more than the list takes. Finding 0 in first place shows
    // that the cut drops the newest end. No singer was added, yet appendHistory must accept an
    // entry for singer 1.
    for (int i = 0; i < 1001; ++i) {
        HistoryEntry entry;
        entry.singerId = 1;
        entry.singerName = "S";
        entry.song = *state.findSongById(songId);
        entry.playedAt = i;
        ASSERT_TRUE(state.appendHistory(entry));
    }
    nlohmann::json document = nlohmann::json::parse(capture(state).json);
    EXPECT_EQ(document["history"].size(), 1000u);
    EXPECT_EQ(document["history"][0]["playedAt"], 0);
    EXPECT_EQ(document["truncated"]["history"], true);
}

}  // namespace
}  // namespace zarn::core
