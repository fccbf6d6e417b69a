/*
 * Turns platform errors into store errors; for reads, five kinds of refusal become the one
 * admission error and anything else keeps its own text.
 */
#include "store/platform_error.h"

#include "store/admission_budget.h"

namespace zarn::indexer {

IndexError index_error(const platform::Error& error) { return IndexError{error.message()}; }

IndexError index_read_error(const platform::Error& error) {
    switch (error.refusal()) {
        case platform::Refusal::Link:
        case platform::Refusal::NotRegularFile:
        case platform::Refusal::TooLarge:
        case platform::Refusal::Changed:
        case platform::Refusal::OverBudget: return admission_error();
        default: return index_error(error);
    }
}

}  // namespace zarn::indexer
