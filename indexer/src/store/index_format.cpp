/*
 * Accepts digits alone, which keeps separators and dots out of a generation name.
 */
#include "store/index_format.h"

namespace zarn::indexer {

bool isGenerationName(std::string_view name) noexcept {
    if (name.empty()) return false;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace zarn::indexer
