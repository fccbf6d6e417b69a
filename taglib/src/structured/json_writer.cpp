#include "structured/json_writer.h"

namespace tagsmith::structured {

std::string compactJson(const Value& value) {
    // Strings in our values are valid UTF-8 by construction; strict keeps it that way.
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
}

}  // namespace tagsmith::structured
