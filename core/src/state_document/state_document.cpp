/*
 * Fills an operation result with a snapshot of the library state, once as text fields and once as
 * a JSON document. captureCoreState builds the document piece by piece in a string stream, with
 * writeList for the arrays and writeEntryCommon for queued and current performances alike. Long
 * lists are cut in the document, while the count fields keep the full sizes. The operator history
 * may be null, and its parts are then left out of both forms.
 */
#include "state_document/state_document.h"

#include <sstream>
#include <string>

#include "operations/operation_answers.h"

namespace zarn::core {
namespace {

// No comma is written between song and partners here, so writePartnersJson has to bring its own.
void writeEntryCommon(std::ostream& out, const QueueEntry& entry) {
    out << "{\"id\":" << entry.id << ",\"singerId\":" << entry.singerId << ",\"singer\":";
    writeJsonString(out, entry.singerName);
    out << ",\"song\":";
    writeSongJson(out, entry.song);
    writePartnersJson(out, entry);
    out << '}';
}

// Begins with a comma, so the enclosing object must already have a member. The key is written
// without escaping and must be plain text.
template <typename Item, typename Writer>
void writeList(std::ostream& out, const char* key, const std::vector<Item>& items, Writer&& write) {
    out << ",\"" << key << "\":[";
    // Keeps the items at the front of the list and drops the rest.
    size_t count = std::min(items.size(), kStateDocumentListLimit);
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) out << ',';
        write(out, items[i]);
    }
    out << ']';
}

const char* truthWord(bool value) noexcept { return value ? "true" : "false"; }

}  // namespace

OperationResult& captureCoreState(OperationResult& result, const LibraryState& state,
                                  const OperatorHistory* history) {
    makeOkResult(result, "State captured");
    // Used for both the field and the document, so the two agree. It goes into the JSON unescaped.
    const char* playback = playbackStatusName(state.playbackState);
    result.fields.emplace("songCount", std::to_string(state.songs.size()));
    result.fields.emplace("singerCount", std::to_string(state.singers.size()));
    result.fields.emplace("queueCount", std::to_string(state.queue.size()));
    result.fields.emplace("historyCount", std::to_string(state.history.size()));
    result.fields.emplace("playbackStatus", playback);
    if (history != nullptr) {
        result.fields.emplace("undoCount", std::to_string(history->undoCount()));
        result.fields.emplace("redoCount", std::to_string(history->redoCount()));
    }

    std::ostringstream out;
    // The brace opened here is closed by the last write, so each part between them has to leave
    // the object open.
    out << "{\"status\":\"ok\",\"playback\":{\"status\":\"" << playback << "\",\"musicVolume\":";
    writeGeneralNumber(out, state.musicVolume);
    out << "},\"library\":{\"songCount\":" << state.songs.size() << '}';
    writeList(out, "singers", state.singers, [](std::ostream& o, const Singer& singer) {
        o << "{\"id\":" << singer.id << ",\"name\":";
        writeJsonString(o, singer.name);
        o << '}';
    });
    writeList(out, "queue", state.queue, writeEntryCommon);
    out << ",\"current\":";
    // Writes null when nothing is current, so the key is present either way.
    if (state.current)
        writeEntryCommon(out, *state.current);
    else
        out << "null";
    writeList(out, "history", state.history, [](std::ostream& o, const HistoryEntry& entry) {
        o << "{\"id\":" << entry.id << ",\"singerId\":" << entry.singerId << ",\"singer\":";
        writeJsonString(o, entry.singerName);
        o << ",\"playedAt\":";
        writeGeneralNumber(o, entry.playedAt);
        o << ",\"song\":";
        writeSongJson(o, entry.song);
        writeHistoryPartnersJson(o, entry);
        o << '}';
    });
    // The test matches the cut in writeList: a list of exactly 1000 items is complete and gives
    // false, while 1001 gives true.
    out << ",\"truncated\":{\"singers\":" << truthWord(state.singers.size() > kStateDocumentListLimit)
        << ",\"queue\":" << truthWord(state.queue.size() > kStateDocumentListLimit)
        << ",\"history\":" << truthWord(state.history.size() > kStateDocumentListLimit) << '}';
    if (history != nullptr) {
        out << ",\"operatorHistory\":{\"undoCount\":" << history->undoCount()
            << ",\"redoCount\":" << history->redoCount()
            << ",\"transactionOpen\":" << truthWord(history->transactionOpen())
            << ",\"deltaBytes\":" << history->deltaBytes() << ",\"residentBytes\":" << history->residentBytes()
            << '}';
    }
    out << '}';
    result.json = out.str();
    return result;
}

}  // namespace zarn::core
