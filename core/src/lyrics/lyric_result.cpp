#include "lyrics/lyric_result.h"

#include <algorithm>

namespace zarn::core::lyrics {

void sortLinesByStart(std::vector<ResultLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ResultLine& a, const ResultLine& b) { return a.start < b.start; });
}

}  // namespace zarn::core::lyrics
