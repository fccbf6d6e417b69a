#include "unicode_fold/unicode_fold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "text/utf8.h"
#include "unicode_fold/pinned_tables.h"

namespace zarn::core {
namespace {

// An item is a scalar value or, above the Unicode range, a byte that is not
// part of well-formed UTF-8 (0x110000 + the byte). Raw items match no table
// entry and are starters.
using Item = uint32_t;
constexpr Item kRawBase = 0x110000;

constexpr uint32_t kHangulFirst = 0xAC00;
constexpr uint32_t kHangulLast = 0xD7A3;

// The lowest code points the tables hold: below them no lookup is needed.
constexpr uint32_t kFirstDecomposable = 0xC0;
constexpr uint32_t kFirstMark = 0x300;

// Decodes the item at `p` and advances past it.
Item decodeItem(const unsigned char*& p, const unsigned char* end) {
    unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    size_t need;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    Item value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;        // overlong
        else if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;        // overlong
        else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        ++p;
        return kRawBase + lead;
    }
    if (static_cast<size_t>(end - p) <= need || p[1] < low || p[1] > high) {
        ++p;
        return kRawBase + lead;
    }
    for (size_t i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return kRawBase + lead;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    p += need + 1;
    return value;
}

void encodeItem(Item item, std::string& out) {
    if (item < 0x80) {
        out.push_back(static_cast<char>(item));
    } else if (item < 0x800) {
        char bytes[2] = {static_cast<char>(0xC0 | (item >> 6)), static_cast<char>(0x80 | (item & 0x3F))};
        out.append(bytes, 2);
    } else if (item < 0x10000) {
        if (item >= 0xD800 && item <= 0xDFFF) throw std::runtime_error("pinned scalar");
        char bytes[3] = {static_cast<char>(0xE0 | (item >> 12)), static_cast<char>(0x80 | ((item >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (item & 0x3F))};
        out.append(bytes, 3);
    } else if (item < kRawBase) {
        char bytes[4] = {static_cast<char>(0xF0 | (item >> 18)), static_cast<char>(0x80 | ((item >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((item >> 6) & 0x3F)), static_cast<char>(0x80 | (item & 0x3F))};
        out.append(bytes, 4);
    } else {
        out.push_back(static_cast<char>(item & 0xFF));
    }
}

std::vector<Item> decodeItems(std::string_view bytes) {
    std::vector<Item> items;
    items.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (p < end) items.push_back(decodeItem(p, end));
    return items;
}

std::string encodeItems(const std::vector<Item>& items) {
    std::string out;
    out.reserve(items.size() + items.size() / 2);
    for (Item item : items) encodeItem(item, out);
    return out;
}

// Appends the full canonical decomposition of one item (the item itself when
// it has none).
void appendDecomposition(Item item, std::vector<Item>& out) {
    if (item >= kHangulFirst && item <= kHangulLast) {
        uint32_t s = item - kHangulFirst;
        out.push_back(0x1100 + s / 588);
        out.push_back(0x1161 + (s % 588) / 28);
        if (s % 28 != 0) out.push_back(0x11A7 + s % 28);
        return;
    }
    if (item >= kFirstDecomposable && item < kRawBase) {
        if (const CanonicalDecompositionEntry* entry = canonicalDecompositionOf(item)) {
            for (uint32_t slot : entry->slots)
                if (slot != 0) out.push_back(slot);
            return;
        }
    }
    out.push_back(item);
}

uint32_t classOf(Item item) { return item >= kFirstMark && item < kRawBase ? combiningClassOf(item) : 0; }

// Sorts every run of non-starters by combining class, stably; starters
// (raw bytes among them) end runs and never move.
void orderMarks(std::vector<Item>& items) {
    std::vector<std::pair<uint32_t, Item>> run;
    size_t i = 0;
    while (i < items.size()) {
        uint32_t first = classOf(items[i]);
        if (first == 0) {
            ++i;
            continue;
        }
        size_t start = i;
        run.clear();
        run.emplace_back(first, items[i]);
        bool sorted = true;
        for (++i; i < items.size(); ++i) {
            uint32_t cls = classOf(items[i]);
            if (cls == 0) break;
            if (cls < run.back().first) sorted = false;
            run.emplace_back(cls, items[i]);
        }
        if (sorted) continue;
        auto byClass = [](const std::pair<uint32_t, Item>& a, const std::pair<uint32_t, Item>& b) {
            return a.first < b.first;
        };
        if (run.size() <= 20) {
            for (size_t j = 1; j < run.size(); ++j) {
                auto moving = run[j];
                size_t k = j;
                for (; k > 0 && run[k - 1].first > moving.first; --k) run[k] = run[k - 1];
                run[k] = moving;
            }
        } else {
            std::stable_sort(run.begin(), run.end(), byClass);
        }
        for (size_t j = 0; j < run.size(); ++j) items[start + j] = run[j].second;
    }
}

std::vector<Item> decomposeItems(const std::vector<Item>& items) {
    std::vector<Item> out;
    out.reserve(items.size() + items.size() / 4);
    for (Item item : items) appendDecomposition(item, out);
    orderMarks(out);
    return out;
}

bool isAscii(std::string_view bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t block;
        std::memcpy(&block, bytes.data() + i, 8);
        if (block & 0x8080808080808080ULL) return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

}  // namespace

std::string canonical_decompose(std::string_view bytes) {
    return encodeItems(decomposeItems(decodeItems(bytes)));
}

std::string fold_bytes(std::string_view bytes) {
    if (isAscii(bytes)) {
        std::string out(bytes);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        return out;
    }
    std::vector<Item> decomposed = decomposeItems(decodeItems(bytes));
    // Items left unchanged by the fold are already fully decomposed, so
    // only folded ones need decomposing again; the order needs a new pass
    // only when something changed.
    std::vector<Item> folded;
    folded.reserve(decomposed.size() + decomposed.size() / 8);
    bool changed = false;
    for (Item item : decomposed) {
        Item target = item < kRawBase ? caseFoldOf(item) : item;
        if (target == item) {
            folded.push_back(item);
        } else {
            changed = true;
            appendDecomposition(target, folded);
        }
    }
    if (changed) orderMarks(folded);
    return encodeItems(folded);
}

std::string fold_text(std::string_view text) {
    std::string folded = fold_bytes(text);
    if (!isValidUtf8(folded)) throw std::runtime_error("valid Unicode remains valid");
    return folded;
}

}  // namespace zarn::core
