// Genre text between the versions: ID3v2.3 writes numeric references in
// parentheses inside one TCON text, ID3v2.4 lists them as separate values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"

namespace tagsmith::compat {

// "(17)(18)Rock" gives 17, 18, Rock; "((Live)" gives "(Live)". A reference
// that is not RX, CR or a number up to 255 refuses "Ambiguous legacy genre reference".
Outcome<std::vector<std::string>> parseLegacyGenre(std::string_view value);

// References first, then at most one free text; otherwise "ID3v2.3 cannot
// retain multiple free-form genres in this order".
Outcome<std::string> formatV23Genres(const std::vector<std::string>& values);

}  // namespace tagsmith::compat
