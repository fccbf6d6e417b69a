// The event recovery document written as bytes straight from the core
// snapshot, with the summaries the saved-session check reads gathered on
// the way: a night of 10,000 singers saves without building, checking and
// serialising a JSON object tree of its own size first.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

#include "recovery/event_recovery_document.h"

namespace zarn::recovery {

struct EncodedEvent {
  // Empty without a snapshot or when a partner or member is out of bounds.
  QByteArray bytes;
  // Those of the document the bytes hold, as summarizeEventDocument reads them.
  EventSummaries summaries;
  int singers = 0;
  int queue = 0;
  int history = 0;
  bool hasCurrent = false;
};

// Receives the document's bytes piece by piece, in order, on the calling
// thread while later pieces are still being made; all of them together
// are `bytes`. When the result's bytes are empty the pieces are no
// document.
using DocumentSink = std::function<void(const char* data, size_t size)>;

EncodedEvent encodeEventDocument(const EventInput& input, const DocumentSink& sink = {});

// The same document as an object, or an empty one where the bytes are empty.
QJsonObject buildEventDocument(const EventInput& input);

}  // namespace zarn::recovery
