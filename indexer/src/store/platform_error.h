// The index store's results for failures of the platform layer: the
// system's own text, or the layer's words for what it refused. A file the
// store refuses to read (a link, not a regular file, over its limit,
// changed while read, over the budget) is the admission error instead.
#pragma once

#include <utility>

#include "store/index_result.h"
#include "zarn/platform/error.h"

namespace zarn::indexer {

IndexError index_error(const platform::Error& error);
IndexError index_read_error(const platform::Error& error);

template <class T>
IndexResult<T> index_result(platform::Result<T> result) {
    if (!result) return index_error(result.error());
    return std::move(result).value();
}

inline IndexStatus index_status(const platform::Status& status) {
    if (!status) return index_error(status.error());
    return succeeded();
}

}  // namespace zarn::indexer
