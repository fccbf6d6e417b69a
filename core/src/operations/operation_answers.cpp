/*
 * Fills an operation's result and writes its JSON body by hand into a string stream. The changed
 * and id builders first call makeOkResult, which takes over the message, and then read it back
 * from the result for the body. The error builder gets its body from errorJsonForMessage. Text
 * values pass through writeJsonString, while fixed keys and integers go straight to the stream.
 * The builders add to the field map without clearing it, so a key that is already there keeps its
 * earlier value.
 */
#include "operations/operation_answers.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "admission/json_escape.h"
#include "settings/setting_text.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

// Closes the object that the caller opened. The message part starts with a comma, so at least one
// member must already have been written.
void writeMessageTail(std::ostream& out, const std::string& message) {
    if (!message.empty()) {
        out << ",\"message\":";
        writeJsonString(out, message);
    }
    out << '}';
}

// One body serves queue and history entries, since both carry partnerNames and partnerIds. The
// names are scanned first because the key must not appear at all when no slot is named. With only
// slot 1 filled by "Ann", id 7, the output is ,"partners":[{"singerId":7,"singer":"Ann"}].
template <typename Entry>
void writePartnerSlots(std::ostream& out, const Entry& entry) {
    bool any = false;
    for (const std::string& name : entry.partnerNames) any = any || !name.empty();
    if (!any) return;
    out << ",\"partners\":[";
    bool first = true;
    for (int slot = 0; slot < kPartnerSlotCount; ++slot) {
        if (entry.partnerNames[slot].empty()) continue;
        // The comma depends on what has been written, not on the slot number: with slot 0 empty, a
        // test on the slot would put a comma before the first object.
        if (!first) out << ',';
        first = false;
        out << "{\"singerId\":" << entry.partnerIds[slot] << ",\"singer\":";
        writeJsonString(out, entry.partnerNames[slot]);
        out << '}';
    }
    out << ']';
}

}  // namespace

// Leaves result.json as it was, so a caller that wants a body sets it afterwards.
OperationResult& makeOkResult(OperationResult& result, std::string message) {
    result.statusCode = 200;
    result.status = "ok";
    result.message = std::move(message);
    if (!result.message.empty()) result.fields.emplace("message", result.message);
    return result;
}

OperationResult& makeChangedResult(OperationResult& result, bool changed, std::string message) {
    // The parameter is moved from here; the rest of the function must read result.message instead.
    makeOkResult(result, std::move(message));
    result.fields.emplace("changed", changed ? "true" : "false");
    std::ostringstream body;
    body << "{\"status\":\"ok\",\"changed\":" << (changed ? "true" : "false");
    writeMessageTail(body, result.message);
    result.json = body.str();
    return result;
}

OperationResult& makeIdResult(OperationResult& result, std::string_view key, int32_t value, std::string message) {
    makeOkResult(result, std::move(message));
    // The field holds the value as decimal text, while the body below carries it as a JSON number.
    result.fields.emplace(std::string(key), std::to_string(value));
    std::ostringstream body;
    body << "{\"status\":\"ok\",";
    writeJsonString(body, key);
    body << ':' << value;
    writeMessageTail(body, result.message);
    result.json = body.str();
    return result;
}

OperationResult& makeErrorResult(OperationResult& result, int32_t statusCode, std::string message) {
    result.statusCode = statusCode;
    result.status = "error";
    result.message = std::move(message);
    result.fields.emplace("message", result.message);
    result.json = errorJsonForMessage(result.message);
    return result;
}

std::string errorJsonForMessage(std::string_view message) {
    std::ostringstream body;
    body << "{\"status\":\"error\",\"message\":";
    writeJsonString(body, message);
    body << '}';
    return body.str();
}

const char* playbackStatusName(int32_t playbackState) noexcept {
    switch (playbackState) {
        case 0: return "stopped";
        case 1: return "playing";
        case 2: return "paused";
        default: return "unknown";
    }
}

void writeJsonString(std::ostream& out, std::string_view text) {
    out << '"';
    // Valid text is escaped in place; only broken text pays for the copy that the repair needs.
    if (isValidUtf8(text))
        out << escapeJsonString(text);
    else
        out << escapeJsonString(repairUtf8(std::string(text)));
    out << '"';
}

void writeSongJson(std::ostream& out, const Song& song) {
    out << "{\"id\":" << song.id << ",\"path\":";
    writeJsonString(out, song.path);
    out << ",\"title\":";
    writeJsonString(out, song.title);
    out << ",\"artist\":";
    writeJsonString(out, song.artist);
    out << ",\"format\":";
    writeJsonString(out, song.format);
    out << ",\"ruzazidProvider\":";
    writeJsonString(out, song.ruzazidProvider);
    out << ",\"cdgPath\":";
    writeJsonString(out, song.cdgPath);
    out << '}';
}

void writePartnersJson(std::ostream& out, const QueueEntry& entry) { writePartnerSlots(out, entry); }

void writeHistoryPartnersJson(std::ostream& out, const HistoryEntry& entry) { writePartnerSlots(out, entry); }

void writeGeneralNumber(std::ostream& out, double value) {
    // The state admits only finite numbers; should one slip through, the
    // body stays JSON.
    if (!std::isfinite(value)) {
        out << "null";
        return;
    }
    char digits[40];
    // std::to_chars ignores the locale, so the decimal separator is a point everywhere. 0.5 gives
    // 0.5 and 1234567 gives 1.23457e+06. The longest results, such as -1.23457e-308, take 13
    // characters, well within the buffer.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    if (error != std::errc()) end = digits;
    out.write(digits, end - digits);
}

}  // namespace zarn::core
