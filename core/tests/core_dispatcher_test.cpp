// Named operations through the direct call on a context and through the
// dispatcher itself. Every answer must be one JSON object.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "media_tool_fixture.h"
#include "operations/core_dispatcher.h"
#include "zarn/history.h"
#include "zarn/library.h"
#include "zarn/operations.h"

namespace zarn::core::testing {
namespace {

// The cast to unsigned char is required: std::tolower has undefined behaviour for negative values,
// which a plain char can hold for bytes above 127.
std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Drives one request at a time over the C entries, on a context that already holds singers A and B
// and songs s and t. The status, message and body belong to the last operation run on the calling
// thread, so status() and message() are read after run() and before the next one.
class CoreDispatcher : public TwoSingerFixture {
protected:
    // Clears the batch, sets the pairs and runs the operation; the answer
    // body is parsed so that every test checks it is JSON.
    nlohmann::json run(const char* operation, std::vector<std::pair<std::string, std::string>> parameters = {}) {
        // Parameters outlive an execution, so without this a test would inherit those of its
        // previous call. Clearing also lifts the block left by a rejected parameter.
        zarn_core_clear_api_parameters(core);
        for (const auto& [key, value] : parameters) zarn_core_set_api_parameter(core, key.c_str(), value.c_str());
        // The return value is dropped on purpose, since refusals are tested too; callers look at
        // status() instead.
        zarn_core_api_execute(core, operation);
        return body();
    }
    // The acceptance check prints the raw text on failure. Parsing runs with exceptions off, so
    // malformed text yields a discarded value and a failed expectation rather than a throw.
    nlohmann::json body() {
        std::string json = zarn_core_api_json(core);
        EXPECT_TRUE(nlohmann::json::accept(json)) << json;
        return nlohmann::json::parse(json, nullptr, false);
    }
    int32_t status() { return zarn_core_api_status_code(core); }
    std::string message() { return zarn_core_api_message(core); }
};

// A thread that has run nothing reads 200 with empty texts, so an empty body means "no operation
// yet" rather than a failure. A null context answers 500 instead, and its body is still valid
// JSON.
TEST_F(CoreDispatcher, FreshThreadReadsTheDefaultResult) {
    std::thread([&] {
        EXPECT_EQ(zarn_core_api_status_code(core), 200);
        EXPECT_STREQ(zarn_core_api_message(core), "");
        EXPECT_STREQ(zarn_core_api_json(core), "");
    }).join();
    EXPECT_EQ(zarn_core_api_status_code(nullptr), 500);
    EXPECT_STREQ(zarn_core_api_message(nullptr), "Invalid Zarn core");
    EXPECT_TRUE(nlohmann::json::accept(zarn_core_api_json(nullptr)));
    EXPECT_EQ(zarn_core_api_execute(nullptr, "state"), 0);
    // An empty name is turned down by the C entry, whereas the dispatcher called directly treats
    // it as an unknown operation with status 404.
    EXPECT_EQ(zarn_core_api_execute(core, ""), 0);
    EXPECT_EQ(zarn_core_api_execute(core, nullptr), 0);
}

// Pins the size of the catalogue and the places of three names, so adding, removing or reordering
// operations means updating these numbers. The message is reported beside the body, not inside it.
TEST_F(CoreDispatcher, OperationsListTheCatalogue) {
    nlohmann::json answer = run("operations");
    ASSERT_EQ(answer["operations"].size(), 62u);
    EXPECT_EQ(answer["operations"].front(), "state");
    EXPECT_EQ(answer["operations"].back(), "operator_history_clear");
    EXPECT_FALSE(answer.contains("message"));
    EXPECT_EQ(message(), "Operations listed");
    EXPECT_EQ(listCoreOperations()[52], "performance_probe");
}

// Names with the host's prefixes get the same answer as a name that means nothing, so a host has
// to handle its own operations before passing a request on.
TEST_F(CoreDispatcher, HostOperationsAreUnknownToTheCore) {
    for (const char* name : {"filler_play", "media_set_folder", "app_show_window", "filler_set_playlist", "nope"}) {
        nlohmann::json answer = run(name);
        EXPECT_EQ(status(), 404) << name;
        EXPECT_EQ(answer["message"], std::string("Unknown operation: ") + name);
    }
}

TEST_F(CoreDispatcher, SizeAdmission) {
    std::string name128(128, 'x');
    // 128 bytes is the longest name admitted. It fails only later, at the lookup, hence 404, while
    // one byte more is refused at the door with 400.
    run(name128.c_str());
    EXPECT_EQ(status(), 404);  // admitted, then unknown
    std::string name129(129, 'x');
    run(name129.c_str());
    EXPECT_EQ(status(), 400);
    EXPECT_EQ(message(), "API operation name is too large");
    // The refusal is also copied to the context's last error, so callers who never read the
    // operation result can still find it.
    EXPECT_STREQ(zarn_core_last_error(core), "API operation name is too large");

    run("add_singer", {{"name", std::string(32768, 'n')}});
    EXPECT_EQ(status(), 200);

    // Through the dispatcher a long value or an empty key is an admission refusal.
    struct Row {
        const char* name;
        OperationRequest request;
    } rows[] = {
        {"value over the limit", {"add_singer", {{"name", std::string(32769, 'n')}}}},
        {"empty key", {"add_singer", {{"", "x"}, {"name", "A"}}}},
        {"name over the limit", {std::string(129, 'x'), {}}},
        {"NUL in the name", {std::string("sta\0te", 6), {}}},
    };
    // These requests skip the C entry, so the dispatcher's own admission refuses them, with one
    // message for every cause. The name holding a NUL can only be tried this way, because a C
    // string would end after "sta".
    for (Row& row : rows) {
        OperationResult result;
        runCoreOperation(result, state(), nullptr, row.request);
        EXPECT_EQ(result.statusCode, 400) << row.name;
        EXPECT_EQ(result.message, "Invalid command bytes or size") << row.name;
        nlohmann::json answer = nlohmann::json::parse(result.json);
        EXPECT_EQ(answer["primitiveDiagnostics"]["target"], 31) << row.name;
        // The same target number must appear in the structured diagnostics and in the JSON body.
        EXPECT_EQ(result.diagnostics.first.target, 31u) << row.name;
    }
    OperationResult empty;
    // An empty name passes admission, unlike the empty key above, and ends as an unknown operation
    // with nothing after the colon.
    runCoreOperation(empty, state(), nullptr, OperationRequest{"", {}});
    EXPECT_EQ(empty.statusCode, 404);
    EXPECT_EQ(empty.message, "Unknown operation: ");
}

// Each row makes one parameter read fail. The answer names a single parameter even when more are
// absent: restore_current with only songId complains about singerId. Spelling is strict, so "TRUE"
// is no boolean, and "-1" is no unsigned integer.
TEST_F(CoreDispatcher, ParameterFaultsAnswer400) {
    struct Row {
        const char* operation;
        std::vector<std::pair<std::string, std::string>> parameters;
        const char* message;
        int target;  // boundary target carried in the body, 0 for none
    } rows[] = {
        {"add_song", {}, "Missing parameter: format", 0},
        {"add_singer", {}, "Missing parameter: name", 0},
        {"search", {{"limit", "x"}, {"query", ""}}, "Invalid integer parameter: limit", 0},
        {"performance_probe", {{"skipWriteTest", "TRUE"}}, "Invalid boolean parameter: skipWriteTest", 9},
        {"performance_probe", {{"writeBytes", "-1"}}, "Invalid unsigned integer parameter: writeBytes", 1},
        {"set_music_volume", {{"value", "loud"}}, "Invalid number parameter: value", 32},
        {"restore_current", {{"songId", "1"}}, "Missing parameter: singerId", 0},
    };
    for (const Row& row : rows) {
        nlohmann::json answer = run(row.operation, row.parameters);
        EXPECT_EQ(status(), 400) << row.message;
        EXPECT_EQ(answer["status"], "error") << row.message;
        EXPECT_EQ(answer["message"], row.message);
        // Missing parameters and the bad limit carry no diagnostics; the boolean, unsigned and
        // number faults do. The absence is checked as well, so that a target cannot appear
        // unnoticed.
        if (row.target != 0)
            EXPECT_EQ(answer["primitiveDiagnostics"]["target"], row.target) << row.message;
        else
            EXPECT_FALSE(answer.contains("primitiveDiagnostics")) << row.message;
        EXPECT_EQ(std::string(zarn_core_last_error(core)), row.message);
    }
}

// One continuous session: each request works on the singers, queue and playback left by the ones
// before it, so the steps cannot be reordered.
TEST_F(CoreDispatcher, RotationAndQueueEdits) {
    nlohmann::json added = run("add_singer", {{"name", "Cleo"}});
    ASSERT_EQ(status(), 200);
    int32_t cleo = added["singerId"];
    EXPECT_EQ(added["message"], "Singer added");
    EXPECT_STREQ(zarn_core_last_error(core), "");

    // An id that matches nobody is not an error. The answer is "ok" with the usual "Singer
    // updated" text, and only the changed flag tells that nothing happened.
    nlohmann::json unknown = run("update_singer", {{"name", "X"}, {"singerId", "999"}});
    EXPECT_EQ(unknown, nlohmann::json::parse(R"({"status":"ok","changed":false,"message":"Singer updated"})"));

    nlohmann::json queued = run("enqueue_for_singer", {{"singerId", std::to_string(cleo)}, {"songId", std::to_string(s)}});
    int32_t entry = queued["queueId"];
    EXPECT_GT(entry, 0);
    // Already the singer's first song: nothing to move.
    EXPECT_EQ(run("move_queued_entry_to_top", {{"queueEntryId", std::to_string(entry)}})["changed"], false);
    // The second song lands behind the first, so moving it up has an effect this time: the queue
    // goes from entry, later to later, entry.
    int32_t later = run("enqueue_for_singer", {{"singerId", std::to_string(cleo)}, {"songId", std::to_string(t)}})["queueId"];
    EXPECT_EQ(run("move_queued_entry_to_top", {{"queueEntryId", std::to_string(later)}})["changed"], true);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{later, entry}));
    EXPECT_EQ(run("activate_queued_entry", {{"queueEntryId", std::to_string(entry)}})["changed"], true);
    EXPECT_EQ(run("play")["message"], "Playback started");
    EXPECT_EQ(zarn_core_playback_status(core), std::string("playing"));
    EXPECT_EQ(run("set_music_volume", {{"value", "0.25"}})["changed"], true);
    EXPECT_DOUBLE_EQ(zarn_core_music_volume(core), 0.25);
    EXPECT_EQ(run("advance")["message"], "Advanced rotation");
    // Advancing closes the activated song: it shows up as the one history record, and playback
    // falls back from playing to stopped.
    nlohmann::json state = run("state");
    EXPECT_EQ(state["history"].size(), 1u);
    EXPECT_EQ(state["playback"]["status"], "stopped");
    EXPECT_EQ(run("clear_queue"), nlohmann::json::parse(R"({"status":"ok","changed":true,"message":"Queue cleared"})"));
}

// This operation takes a singer's name, not an id, and adds a new singer even if the name is
// taken. With an unknown song it must do neither half: no queue entry and no stray singer.
TEST_F(CoreDispatcher, EnqueueAddsANewSingerOrNothing) {
    int32_t before = zarn_core_singer_count(core);
    nlohmann::json refused = run("enqueue", {{"singer", "A"}, {"songId", "999"}});
    EXPECT_EQ(refused, nlohmann::json::parse(R"({"status":"ok","changed":false,"message":"Song was not queued"})"));
    EXPECT_EQ(zarn_core_singer_count(core), before);

    nlohmann::json queued = run("enqueue", {{"singer", "A"}, {"songId", std::to_string(s)}});
    EXPECT_EQ(queued["message"], "Song queued");
    EXPECT_EQ(zarn_core_singer_count(core), before + 1);  // a second "A"

    // A refused queue entry id leaves the singer counter where it was.
    int32_t nextSinger = state().nextSingerId;
    // Sets the counter one past the largest id, so the song and the name are acceptable but the
    // queue entry cannot be numbered. The call must return 0 without adding a singer or using up a
    // singer id.
    state().nextQueueEntryId = kLargestRecordId + 1;
    EXPECT_EQ(enqueueForNewSinger(state(), s, "Late"), 0);
    EXPECT_EQ(state().nextSingerId, nextSinger);
    EXPECT_EQ(zarn_core_singer_count(core), before + 1);
}

// The file behind the path does not exist and the song is still added, so existence is not a
// condition here. One successful add raises the revision by exactly one.
TEST_F(CoreDispatcher, AddSongMarksTheLibraryChanged) {
    uint64_t before = zarn_core_library_revision(core);
    nlohmann::json added = run("add_song", {{"format", "mp3"}, {"artist", "A"}, {"title", "New"},
                                            {"path", "/nonexistent-zarn-media/new.mp3"}});
    EXPECT_EQ(added["message"], "Song added");
    EXPECT_GT(added["songId"].get<int32_t>(), 0);
    EXPECT_EQ(zarn_core_library_revision(core), before + 1);
    // A refused song is a 400, unlike a refused singer edit or enqueue, which answer 200 with
    // changed set to false. The library revision stays where it was.
    run("add_song", {{"format", "mp3"}, {"artist", "A"}, {"title", "New"}, {"path", ""}});
    EXPECT_EQ(status(), 400);
    EXPECT_EQ(message(), "Song was not added");
    EXPECT_EQ(zarn_core_library_revision(core), before + 1);
}

// The folder operations on real files: the answer carries the number the
// scan found, and the default search rows follow the new library.
TEST_F(CoreDispatcher, FolderOperationsScanAndReplace) {
    TemporaryFolder media;
    TemporaryFolder empty;
    // Makes real, very short tones, so this test needs a working ffmpeg command on the machine.
    for (const char* name : {"Alpha One.mp3", "Beta Two.wav"})
        ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " +
                            shellQuoted((media / name).string())));
    std::ofstream(empty / "plain.txt") << "x";
    // One queued song tells the two operations apart: scanning leaves the queue at length 1, while
    // replacing empties it, since song s does not lie in the folder.
    enqueue(s, a);
    const std::string folder = media.path().string();

    struct Step {
        const char* operation;
        std::string folderPath;  // empty: parameter absent
        int32_t statusCode;
        int32_t indexed;      // checked when ok
        int32_t songCount;    // library size afterwards
        size_t queueLength;
        const char* message;  // exact when ok, contained when an error
    };
    // The steps run in order on one library. It starts with s and t, so refused steps leave 2
    // songs; the first scan brings 4; the second finds the same 2 files and stays at 4; replacing
    // keeps only the folder's 2; the empty folder leaves 0.
    const Step steps[] = {
        {"scan_folder", "", 400, 0, 2, 1, "Missing parameter: folderPath"},
        {"replace_library_from_folder", "", 400, 0, 2, 1, "Missing parameter: folderPath"},
        {"scan_folder", (empty / "plain.txt").string(), 400, 0, 2, 1, "Media folder is not a directory"},
        {"replace_library_from_folder", (empty / "plain.txt").string(), 400, 0, 2, 1,
         "Media folder is not a directory"},
        {"scan_folder", (empty / "missing").string(), 400, 0, 2, 1, "media folder"},
        {"scan_folder", folder, 200, 2, 4, 1, "Folder scanned"},
        {"scan_folder", folder, 200, 2, 4, 1, "Folder scanned"},  // known paths are counted, not added
        {"replace_library_from_folder", folder, 200, 2, 2, 0, "Library replaced"},
        {"replace_library_from_folder", empty.path().string(), 200, 0, 0, 0, "Library replaced"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " " + step.folderPath);
        // Taken afresh for every step, because a refusal must leave the revision alone and a
        // success must change it, even the repeated scan that adds no song.
        const uint64_t revision = zarn_core_library_revision(core);
        std::vector<std::pair<std::string, std::string>> parameters;
        if (!step.folderPath.empty()) parameters.emplace_back("folderPath", step.folderPath);
        nlohmann::json answer = run(step.operation, parameters);
        EXPECT_EQ(status(), step.statusCode);
        EXPECT_EQ(zarn_core_song_count(core), step.songCount);
        EXPECT_EQ(queueIds().size(), step.queueLength);
        if (step.statusCode != 200) {
            EXPECT_EQ(answer["status"], "error");
            // Errors are compared by fragment and without regard to case, so the full wording, for
            // example for a folder that does not exist, is left open.
            EXPECT_NE(lowerCase(message()).find(lowerCase(step.message)), std::string::npos) << message();
            EXPECT_EQ(answer["message"], message());
            EXPECT_EQ(zarn_core_library_revision(core), revision);
            continue;
        }
        EXPECT_EQ(answer, (nlohmann::json{{"status", "ok"}, {"indexed", step.indexed}, {"message", step.message}}));
        EXPECT_EQ(message(), step.message);
        EXPECT_NE(zarn_core_library_revision(core), revision);
        // No search has been run in this test, so these rows are the default ones. Their number
        // must equal the library size at once, which fails if the rows are not rebuilt after a
        // scan or replacement.
        EXPECT_EQ(zarn_core_search_result_count(core), step.songCount);
        // The last step leaves no songs, and reading songs[0] then would be out of bounds.
        if (step.songCount > 0) {
            EXPECT_EQ(zarn_core_search_result_song_id(core, 0), state().songs[0].id);
        }
    }
}

// A song whose file is still in the folder must survive a replacement under its old id, because
// queue entries refer to songs by id.
TEST_F(CoreDispatcher, ScannedSongsAreFoundAndKeepTheirIds) {
    TemporaryFolder media;
    ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " +
                        shellQuoted((media / "Gamma Song.mp3").string())));
    ASSERT_EQ(run("scan_folder", {{"folderPath", media.path().string()}})["indexed"], 1);
    // The file is named "Gamma Song" and the query is lower case, so the match must ignore case.
    nlohmann::json found = run("search", {{"query", "gamma"}});
    ASSERT_EQ(found["count"], 1);
    const int32_t id = found["results"][0]["id"];
    const int32_t queued = run("enqueue_for_singer", {{"singerId", std::to_string(a)}, {"songId", std::to_string(id)}})
                               ["queueId"];
    // Replaces the library from the very folder that was scanned. The Gamma song is recognised
    // again, so both its id and the entry queued for singer A stay valid.
    run("replace_library_from_folder", {{"folderPath", media.path().string()}});
    EXPECT_EQ(run("search", {{"query", "gamma"}})["results"][0]["id"], id);
    EXPECT_EQ(queueIds(), std::vector<int32_t>{queued});
    EXPECT_EQ(run("search", {{"query", "s"}, {"limit", "250"}})["count"], 1);  // s and t are gone
}

TEST_F(CoreDispatcher, SearchLimits) {
    // With s and t from the fixture the library holds 302 songs, of which 300 match the query.
    // That is more than the largest limit, so the row count depends on the limit alone.
    for (int i = 0; i < 300; ++i) song("song" + std::to_string(i));
    struct Row {
        const char* limit;  // null: absent
        size_t count;
    } rows[] = {{"0", 1}, {"1000", 250}, {nullptr, 100}, {"7", 7}};
    // Limits are pulled into the range 1 to 250 rather than refused: "0" gives 1 row and "1000"
    // gives 250. Without the parameter the limit is 100.
    for (const Row& row : rows) {
        std::vector<std::pair<std::string, std::string>> parameters = {{"query", "song"}};
        if (row.limit != nullptr) parameters.emplace_back("limit", row.limit);
        nlohmann::json answer = run("search", parameters);
        // The count field is the number of rows returned, not the 300 songs that match.
        EXPECT_EQ(answer["count"], row.count) << (row.limit ? row.limit : "absent");
        EXPECT_EQ(answer["results"].size(), row.count);
        EXPECT_FALSE(answer.contains("message"));
    }
    // This song was added last, far beyond the default of 100 rows, so the limit cuts the results
    // and not the songs searched.
    EXPECT_EQ(run("search", {{"query", "song299"}})["results"][0]["title"], "song299");
}

// Shows the two lasting properties of a parameter batch: it is kept after an execution, and one
// bad parameter spoils it until it is cleared. The C entries are called directly here because
// run() would clear the batch each time.
TEST_F(CoreDispatcher, BatchPersistsAndRejectionBlocks) {
    int32_t cleo = zarn_core_add_singer(core, "Cleo");
    zarn_core_clear_api_parameters(core);
    zarn_core_set_api_parameter(core, "singerId", std::to_string(cleo).c_str());
    EXPECT_EQ(zarn_core_api_execute(core, "delete_singer"), 1);
    EXPECT_EQ(body()["changed"], true);
    // Had the first execution used up the batch, this one would fail with a missing singerId.
    // Instead it finds the id and reports that no such singer was there to delete.
    EXPECT_EQ(zarn_core_api_execute(core, "delete_singer"), 1);  // same batch, singer gone
    EXPECT_EQ(body()["changed"], false);

    std::string longKey(129, 'k');
    zarn_core_set_api_parameter(core, longKey.c_str(), "v");
    EXPECT_STREQ(zarn_core_last_error(core), "API parameter key is too large");
    // A good parameter set after the bad one does not repair the batch, so a request can never run
    // with part of its parameters silently dropped.
    zarn_core_set_api_parameter(core, "name", "fine");
    // Two attempts show that executing does not lift the rejection either. Even "state", which
    // needs no parameters, stays blocked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(zarn_core_api_execute(core, "state"), 0);
        EXPECT_EQ(status(), 400);
        nlohmann::json answer = body();
        EXPECT_EQ(answer["message"], "API parameter batch rejected; clear parameters before retry");
        EXPECT_EQ(answer["primitiveDiagnostics"]["target"], 31);
    }
    zarn_core_clear_api_parameters(core);
    EXPECT_EQ(zarn_core_api_execute(core, "state"), 1);

    // An oversized value has its own message, one byte over the 32768 limit. The clear that
    // follows is needed before the value of exactly 32768 bytes can go through.
    zarn_core_set_api_parameter(core, "name", std::string(32769, 'v').c_str());
    EXPECT_STREQ(zarn_core_last_error(core), "API parameter value is too large");
    zarn_core_clear_api_parameters(core);
    zarn_core_set_api_parameter(core, "name", std::string(32768, 'v').c_str());
    EXPECT_EQ(zarn_core_api_execute(core, "add_singer"), 1);
}

// Batches and results are kept per thread, even on one shared context. The worker does not see the
// name set on the main thread, so its add fails with 400.
TEST_F(CoreDispatcher, ThreadsKeepTheirOwnBatchesAndResults) {
    zarn_core_clear_api_parameters(core);
    zarn_core_set_api_parameter(core, "name", "Main");
    std::thread([&] {
        EXPECT_EQ(zarn_core_api_execute(core, "add_singer"), 0);  // no "name" on this thread
        EXPECT_EQ(zarn_core_api_status_code(core), 400);
    }).join();
    // The main thread has run nothing yet and still reads the default 200, not the worker's 400.
    // Its own batch is intact too, so the add below finds the name.
    EXPECT_EQ(status(), 200);
    EXPECT_EQ(zarn_core_api_execute(core, "add_singer"), 1);
}

// Every catalogue name outside the host's own groups is carried out by the
// core (even when refused for a missing parameter); the host's names are not.
TEST_F(CoreDispatcher, EveryCoreNameOfTheCatalogueIsCarriedOut) {
    size_t hostNames = 0;
    // The names run one after another on the same context and without parameters, so their effects
    // pile up. Only 404 or not 404 is judged, not whether an operation succeeded.
    for (const std::string& name : listCoreOperations()) {
        if (name == "performance_probe") continue;  // a disk probe; tested on its own
        const bool host = name.rfind("filler_", 0) == 0 || name.rfind("media_", 0) == 0 || name.rfind("app_", 0) == 0;
        hostNames += host ? 1 : 0;
        run(name.c_str());
        // Compares two booleans, so it fails both ways: when the core does not know one of its own
        // names, and when it answers a name that belongs to the host.
        EXPECT_EQ(status() == 404, host) << name << ": " << message();
    }
    // Of the 62 names, 25 belong to the host and one is skipped, which leaves 36 carried out here.
    EXPECT_EQ(hostNames, 25u);
}

// Sends malformed UTF-8, control bytes and characters that JSON must escape through every place
// where text enters. There are few expectations in the loop because run() itself checks that each
// answer parses.
TEST_F(CoreDispatcher, AnswersStayJsonWhateverTheBytes) {
    const std::string hostile[] = {std::string("\xff\xfe", 2), "a\"b\\c", std::string("\x01\x1f\x7f", 3),
                                   "\xed\xa0\x80", "\xc3"};
    for (const std::string& text : hostile) {
        // The name is echoed in the "Unknown operation" message, so the raw bytes have to be made
        // fit for JSON there.
        run(("op" + text).c_str());
        EXPECT_EQ(status(), 404);
        run("add_singer", {{"name", text}});
        run("update_singer", {{"name" + text, "x"}});
        // Reads the singer name stored just before back into the answer, so stored text is covered
        // as well as echoed text.
        run("state");
        run("add_song", {{"format", text}, {"artist", text}, {"title", text}, {"path", "/nowhere/" + text}});
    }
}

TEST_F(CoreDispatcher, EachRotationEditIsOneUndoStep) {
    run("add_singer", {{"name", "Cleo"}});
    run("add_singer", {{"name", "Dee"}});
    // The fixture added two singers through the direct C entries, and those are not counted: only
    // the two edits made as operations became undo steps.
    EXPECT_EQ(zarn_core_undo_count(core), 2);
    EXPECT_EQ(run("operator_history_undo")["changed"], true);
    // Four singers were present, two from the fixture and two from here. Undo takes away the last
    // one, and redo brings it back.
    EXPECT_EQ(zarn_core_singer_count(core), 3);
    EXPECT_EQ(run("operator_history_redo")["message"], "Redo applied");
    EXPECT_EQ(zarn_core_singer_count(core), 4);

    // A refused parameter read cancels the transaction: no step, none left open.
    run("add_singer");
    EXPECT_EQ(status(), 400);
    EXPECT_EQ(zarn_core_undo_count(core), 2);
    EXPECT_EQ(zarn_core_operator_transaction_open(core), 0);

    // An unchanged edit records nothing.
    run("update_singer", {{"name", "X"}, {"singerId", "999"}});
    EXPECT_EQ(zarn_core_undo_count(core), 2);
}

// While the operator holds a transaction open, edit operations do nothing and answer 200 with
// changed set to false. Callers have to read that flag, as the status does not reveal the refusal.
TEST_F(CoreDispatcher, EditsWaitWhileAnOperatorTransactionIsOpen) {
    EXPECT_EQ(run("operator_history_begin")["changed"], true);
    // Transactions do not nest: a second begin changes nothing and leaves the first one open.
    EXPECT_EQ(run("operator_history_begin")["changed"], false);
    int32_t before = zarn_core_singer_count(core);
    nlohmann::json refused = run("add_singer", {{"name", "Cleo"}});
    EXPECT_EQ(refused, nlohmann::json::parse(R"({"status":"ok","changed":false,"message":"Singer was not added"})"));
    EXPECT_EQ(zarn_core_singer_count(core), before);
    // Nothing is read either: a missing parameter is not even noticed.
    EXPECT_EQ(run("update_singer")["changed"], false);
    EXPECT_EQ(run("state")["operatorHistory"]["transactionOpen"], true);

    // The direct C entry is not held back by the open transaction. Its edit becomes the content of
    // that transaction, and the commit turns it into a single undo step.
    zarn_core_add_singer(core, "Direct");
    EXPECT_EQ(run("operator_history_commit")["changed"], true);
    EXPECT_EQ(zarn_core_undo_count(core), 1);
    // Nothing is open after the commit, yet cancel still reports a change, so its changed flag
    // does not tell whether there was a transaction.
    EXPECT_EQ(run("operator_history_cancel")["changed"], true);
    EXPECT_EQ(run("operator_history_clear")["message"], "Operator history cleared");
    EXPECT_EQ(zarn_core_undo_count(core), 0);
}

TEST_F(CoreDispatcher, ResetRestoreAndReplay) {
    nlohmann::json restored =
        run("restore_history_entry", {{"playedAt", "1734567890.25"}, {"singer", "Ann"}, {"singerId", std::to_string(a)},
                                      {"songId", std::to_string(s)}});
    EXPECT_EQ(restored["message"], "History restored");
    EXPECT_EQ(restored["changed"], true);
    nlohmann::json state = run("state");
    ASSERT_EQ(state["history"].size(), 1u);
    int32_t historyId = state["history"][0]["id"];
    // A negative time and an unknown song are each refused with changed set to false, not treated
    // as parameter faults.
    EXPECT_EQ(run("restore_history_entry", {{"playedAt", "-1"}, {"singer", "Ann"}, {"singerId", "1"}, {"songId",
                                            std::to_string(s)}})["changed"], false);
    EXPECT_EQ(run("restore_history_entry", {{"playedAt", "1"}, {"singer", "Ann"}, {"singerId", "1"}, {"songId",
                                            "999"}})["changed"], false);

    nlohmann::json replayed =
        run("replay_history_entry", {{"singerId", std::to_string(b)}, {"historyEntryId", std::to_string(historyId)}});
    EXPECT_EQ(replayed["changed"], true);
    // The history record belongs to singer A, but the replay was asked for B, so B becomes the
    // current singer.
    EXPECT_EQ(zarn_core_current_singer_id(core), b);

    // Leaves at least one undo step behind, so the zero counts after the reset show that the steps
    // were discarded. Otherwise an undo could bring back singers of an event that is over.
    run("add_singer", {{"name", "Cleo"}});
    EXPECT_EQ(run("reset_event"), nlohmann::json::parse(R"({"status":"ok","changed":true,"message":"Event reset"})"));
    EXPECT_EQ(zarn_core_undo_count(core), 0);
    EXPECT_EQ(zarn_core_redo_count(core), 0);
    EXPECT_EQ(zarn_core_singer_count(core), 0);
}

TEST(CoreDispatcherState, FreshContextWithItsHistory) {
    zarn_core* core = zarn_core_create();
    // 0.5 has an exact binary form, so its printed text is predictable in the comparison below.
    zarn_core_set_music_volume(core, 0.5);
    ASSERT_EQ(zarn_core_api_execute(core, "state"), 1);
    // Compares the whole body as text, not as parsed JSON, so the order of the keys and the lack
    // of spaces are fixed as well. Adding a field to the state answer means changing this string.
    EXPECT_STREQ(zarn_core_api_json(core),
                 R"({"status":"ok","playback":{"status":"stopped","musicVolume":0.5},"library":{"songCount":0},)"
                 R"("singers":[],"queue":[],"current":null,"history":[],)"
                 R"("truncated":{"singers":false,"queue":false,"history":false},)"
                 R"("operatorHistory":{"undoCount":0,"redoCount":0,"transactionOpen":false,"deltaBytes":0,"residentBytes":0}})");
    EXPECT_STREQ(zarn_core_api_message(core), "State captured");
    zarn_core_free(core);
}

TEST(CoreDispatcherState, HistoryOperationsNeedAHistory) {
    // A bare library state is enough for the dispatcher; no context is created. The null argument
    // below takes the place of the operator history.
    LibraryState state;
    OperationResult result;
    runCoreOperation(result, state, nullptr, OperationRequest{"operator_history_undo", {}});
    // Without a history, its operations answer like unknown names instead of failing on the null
    // pointer.
    EXPECT_EQ(result.statusCode, 404);
    OperationResult added;
    // Ordinary edits work without a history and simply leave no undo step. The result also carries
    // the id as text in its fields, "1" being the first id of a new state.
    runCoreOperation(added, state, nullptr, OperationRequest{"add_singer", {{"name", "A"}}});
    EXPECT_EQ(added.fields.at("singerId"), "1");
    OperationResult captured;
    runCoreOperation(captured, state, nullptr, OperationRequest{"state", {}});
    // The history block is left out of the state answer altogether, in the JSON and in the fields,
    // rather than filled with zeros.
    EXPECT_EQ(captured.json.find("operatorHistory"), std::string::npos);
    EXPECT_EQ(captured.fields.count("undoCount"), 0u);
}

}  // namespace
}  // namespace zarn::core::testing
