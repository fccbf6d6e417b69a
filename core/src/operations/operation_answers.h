// Builders of the standard answers (ok, changed, id, error) and the
// hand-written JSON pieces that every answer body shares. Every string goes
// out escaped and as valid UTF-8, whatever bytes it came in with.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "operations/operation_result.h"
#include "records/history_entry.h"
#include "records/queue_entry.h"
#include "records/song.h"

namespace zarn::core {

// 200, "ok", the message (also as field "message" when not empty); no body.
OperationResult& makeOkResult(OperationResult& result, std::string message);
// {"status":"ok","changed":true,"message":"..."}; the message part only when not empty.
OperationResult& makeChangedResult(OperationResult& result, bool changed, std::string message);
// {"status":"ok","<key>":<value>,"message":"..."}.
OperationResult& makeIdResult(OperationResult& result, std::string_view key, int32_t value, std::string message);
// The status code, "error", field "message" always, {"status":"error","message":"..."}.
OperationResult& makeErrorResult(OperationResult& result, int32_t statusCode, std::string message);
std::string errorJsonForMessage(std::string_view message);

// "stopped", "playing", "paused", or "unknown" for any other value.
const char* playbackStatusName(int32_t playbackState) noexcept;

// The text between double quotes, escaped byte by byte; invalid UTF-8 is
// first repaired so that no answer carries a broken sequence.
void writeJsonString(std::ostream& out, std::string_view text);
// {"id":n,"path":...,"title":...,"artist":...,"format":...,"ruzazidProvider":...,"cdgPath":...}
void writeSongJson(std::ostream& out, const Song& song);
// ,"partners":[{"singerId":n,"singer":"..."},...] for the slots with a
// name; nothing when every name is empty.
void writePartnersJson(std::ostream& out, const QueueEntry& entry);
void writeHistoryPartnersJson(std::ostream& out, const HistoryEntry& entry);
// A double in the general format with six significant digits ("%g").
void writeGeneralNumber(std::ostream& out, double value);

}  // namespace zarn::core
