// An output frame of the version conversion before it is encoded.
#pragma once

#include <string>

#include "lib/bytes.h"

namespace tagsmith::compat {

struct FrameDraft {
    std::string id;
    Bytes body;
};

}  // namespace tagsmith::compat
