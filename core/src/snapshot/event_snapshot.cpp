#include "snapshot/event_snapshot.h"

#include "context/core_context.h"

namespace zarn::core {

std::unique_ptr<zarn_event_snapshot> captureEventSnapshot(zarn_core& core) {
    const LibraryState& state = core.library;
    std::vector<Singer> singers = state.singers;
    std::vector<QueueEntry> queue = state.queue;
    std::optional<QueueEntry> current = state.current;
    if (!core.historyCache || core.historyCacheRevision != state.historyRevision) {
        core.historyCache = std::make_shared<const std::vector<HistoryEntry>>(state.history);
        core.historyCacheRevision = state.historyRevision;
    }
    return std::unique_ptr<zarn_event_snapshot>(
        new zarn_event_snapshot{std::move(singers), std::move(queue), std::move(current), core.historyCache});
}

}  // namespace zarn::core
