#include "unicode_fold/unicode_fold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "text/ascii_case.h"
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

// Writes one item at `out` and returns the position after it.
char* encodeItem(Item item, char* out) {
    if (item < 0x80) {
        *out++ = static_cast<char>(item);
    } else if (item < 0x800) {
        *out++ = static_cast<char>(0xC0 | (item >> 6));
        *out++ = static_cast<char>(0x80 | (item & 0x3F));
    } else if (item < 0x10000) {
        if (item >= 0xD800 && item <= 0xDFFF) throw std::runtime_error("pinned scalar");
        *out++ = static_cast<char>(0xE0 | (item >> 12));
        *out++ = static_cast<char>(0x80 | ((item >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (item & 0x3F));
    } else if (item < kRawBase) {
        *out++ = static_cast<char>(0xF0 | (item >> 18));
        *out++ = static_cast<char>(0x80 | ((item >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((item >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (item & 0x3F));
    } else {
        *out++ = static_cast<char>(item & 0xFF);
    }
    return out;
}

size_t encodedLength(Item item) {
    if (item < 0x80) return 1;
    if (item < 0x800) return 2;
    if (item < 0x10000) return 3;
    return item < kRawBase ? 4 : 1;
}

std::string encodeItems(const std::vector<Item>& items) {
    size_t length = 0;
    for (Item item : items) length += encodedLength(item);
    std::string out(length, '\0');
    char* end = out.data();
    for (Item item : items) end = encodeItem(item, end);
    return out;
}

using DecompositionTable = PinnedTable<CanonicalDecompositionEntry>;
using ClassTable = PinnedTable<CombiningClassEntry>;

// Writes the full canonical decomposition of one item (the item itself when
// it has none) to `parts` and returns its length, at most 4.
size_t decompose(Item item, const DecompositionTable& table, Item* parts) {
    if (item >= kHangulFirst && item <= kHangulLast) {
        uint32_t s = item - kHangulFirst;
        parts[0] = 0x1100 + s / 588;
        parts[1] = 0x1161 + (s % 588) / 28;
        if (s % 28 == 0) return 2;
        parts[2] = 0x11A7 + s % 28;
        return 3;
    }
    if (item >= kFirstDecomposable && item < kRawBase) {
        if (const CanonicalDecompositionEntry* entry = table.find(item)) {
            size_t count = 0;
            for (uint32_t slot : entry->slots)
                if (slot != 0) parts[count++] = slot;
            return count;
        }
    }
    parts[0] = item;
    return 1;
}

void appendDecomposition(Item item, const DecompositionTable& table, std::vector<Item>& out) {
    Item parts[4];
    size_t count = decompose(item, table, parts);
    out.insert(out.end(), parts, parts + count);
}

bool decomposes(Item item, const DecompositionTable& table) {
    return (item >= kHangulFirst && item <= kHangulLast) ||
           (item >= kFirstDecomposable && item < kRawBase && table.find(item) != nullptr);
}

uint32_t classOf(Item item, const ClassTable& table) {
    if (item < kFirstMark || item >= kRawBase) return 0;
    const CombiningClassEntry* entry = table.find(item);
    return entry ? entry->combiningClass : 0;
}

// Sorts every run of non-starters by combining class, stably; starters
// (raw bytes among them) end runs and never move.
void orderMarks(std::vector<Item>& items) {
    const ClassTable& classes = combiningClassTable();
    std::vector<std::pair<uint32_t, Item>> run;
    size_t i = 0;
    while (i < items.size()) {
        uint32_t first = classOf(items[i], classes);
        if (first == 0) {
            ++i;
            continue;
        }
        size_t start = i;
        run.clear();
        run.emplace_back(first, items[i]);
        bool sorted = true;
        for (++i; i < items.size(); ++i) {
            uint32_t cls = classOf(items[i], classes);
            if (cls == 0) break;
            if (cls < run.back().first) sorted = false;
            run.emplace_back(cls, items[i]);
        }
        if (sorted) continue;
        if (run.size() <= 20) {
            for (size_t j = 1; j < run.size(); ++j) {
                auto moving = run[j];
                size_t k = j;
                for (; k > 0 && run[k - 1].first > moving.first; --k) run[k] = run[k - 1];
                run[k] = moving;
            }
        } else {
            std::stable_sort(run.begin(), run.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        for (size_t j = 0; j < run.size(); ++j) items[start + j] = run[j].second;
    }
}

// Decodes the bytes into items, decomposed and in canonical order. Marks
// mostly arrive in order already, so the ordering pass runs only when a
// mark follows one of a higher class.
std::vector<Item> decomposedItems(std::string_view bytes) {
    const DecompositionTable& decompositions = canonicalDecompositionTable();
    const ClassTable& classes = combiningClassTable();
    std::vector<Item> items;
    items.reserve(bytes.size() + bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    uint32_t lastClass = 0;
    bool ordered = true;
    while (p < end) {
        if (*p < 0x80) {
            items.push_back(*p++);
            lastClass = 0;
            continue;
        }
        size_t from = items.size();
        appendDecomposition(decodeItem(p, end), decompositions, items);
        for (size_t i = from; i < items.size(); ++i) {
            uint32_t cls = classOf(items[i], classes);
            if (cls != 0 && cls < lastClass) ordered = false;
            lastClass = cls;
        }
    }
    if (!ordered) orderMarks(items);
    return items;
}

Item caseFolded(Item item, const PinnedTable<CaseFoldEntry>& folds) {
    if (item < 0x80) return static_cast<unsigned char>(asciiLower(static_cast<char>(item)));
    if (item >= kRawBase) return item;
    const CaseFoldEntry* entry = folds.find(item);
    return entry ? entry->folded : item;
}

// Most names need the fold's steps in one pass: their marks are in canonical
// order already and no fold touches a mark or yields something that
// decomposes. Answers false when the input needs the steps one by one.
bool foldInOnePass(std::string_view bytes, std::string& out) {
    const DecompositionTable& decompositions = canonicalDecompositionTable();
    const ClassTable& classes = combiningClassTable();
    const PinnedTable<CaseFoldEntry>& folds = caseFoldTable();
    constexpr size_t kItemRoom = 16;  // four code points of four bytes
    out.resize(bytes.size() + bytes.size() / 2 + kItemRoom);
    char* write = out.data();
    char* limit = out.data() + out.size() - kItemRoom;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    uint32_t lastClass = 0;
    while (p < end) {
        if (write > limit) {
            size_t used = static_cast<size_t>(write - out.data());
            out.resize(out.size() * 2);
            write = out.data() + used;
            limit = out.data() + out.size() - kItemRoom;
        }
        if (*p < 0x80) {
            // ASCII runs need no table; the room check covers the whole run.
            const unsigned char* runEnd = p + std::min<size_t>(static_cast<size_t>(end - p),
                                                              static_cast<size_t>(limit - write) + 1);
            while (p < runEnd && *p < 0x80) {
                *write++ = asciiLower(static_cast<char>(*p++));
            }
            lastClass = 0;
            continue;
        }
        Item parts[4];
        size_t count = decompose(decodeItem(p, end), decompositions, parts);
        for (size_t i = 0; i < count; ++i) {
            uint32_t cls = classOf(parts[i], classes);
            if (cls != 0 && cls < lastClass) return false;
            lastClass = cls;
            Item folded = caseFolded(parts[i], folds);
            if (folded != parts[i] && (cls != 0 || classOf(folded, classes) != 0 || decomposes(folded, decompositions)))
                return false;
            write = encodeItem(folded, write);
        }
    }
    out.resize(static_cast<size_t>(write - out.data()));
    return true;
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

std::string canonical_decompose(std::string_view bytes) { return encodeItems(decomposedItems(bytes)); }

std::string fold_bytes(std::string_view bytes) {
    if (isAscii(bytes)) {
        std::string out(bytes);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    std::string out;
    if (foldInOnePass(bytes, out)) return out;

    std::vector<Item> items = decomposedItems(bytes);
    const PinnedTable<CaseFoldEntry>& folds = caseFoldTable();
    const DecompositionTable& decompositions = canonicalDecompositionTable();
    const ClassTable& classes = combiningClassTable();
    // The decomposed items have no decomposition of their own, so only a
    // folded item could need decomposing again, and the marks need ordering
    // again only when a fold touched a non-starter.
    bool reorder = false;
    bool redecompose = false;
    for (Item& item : items) {
        Item folded = caseFolded(item, folds);
        if (folded == item) continue;
        if (classOf(item, classes) != 0 || classOf(folded, classes) != 0) reorder = true;
        if (decomposes(folded, decompositions)) redecompose = true;
        item = folded;
    }
    if (redecompose) {
        std::vector<Item> again;
        again.reserve(items.size() + items.size() / 4);
        for (Item item : items) appendDecomposition(item, decompositions, again);
        items.swap(again);
        reorder = true;
    }
    if (reorder) orderMarks(items);
    return encodeItems(items);
}

std::string fold_text(std::string_view text) {
    std::string folded = fold_bytes(text);
    if (!isValidUtf8(folded)) throw std::runtime_error("valid Unicode remains valid");
    return folded;
}

}  // namespace zarn::core
