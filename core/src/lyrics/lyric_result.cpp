#include "lyrics/lyric_result.h"

#include <algorithm>

namespace zarn::core::lyrics {

void sortLinesByStart(std::vector<ResultLine>& lines) {
    auto byStart = [](const ResultLine& a, const ResultLine& b) { return a.start < b.start; };
    // Most files are written in order; moving every line costs more than the check.
    if (std::is_sorted(lines.begin(), lines.end(), byStart)) return;
    std::stable_sort(lines.begin(), lines.end(), byStart);
}

}  // namespace zarn::core::lyrics
