// Any bytes as a flattened settings object: nested trees always get an
// answer, trees whose end indices do not nest are refused, nothing is read
// outside the nodes' views, and the answer's handle is always released.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "zarn/profile_import.h"

namespace {

// Keys of every value shape the schema knows, and some it does not.
const char16_t* const kKeys[] = {
    u"accentColor",        u"appVolume",          u"appearanceMode",       u"audienceTextFields",
    u"audienceTextColors", u"customSkinColors",   u"equalizerGains",       u"fillerPlaylists",
    u"fillerTracks",       u"fillerPlaylistName", u"hotkeys",              u"mediaFolders",
    u"activeMediaFolders", u"remoteQueueServerPort", u"commonSearchCacheWordLimit", u"skinPreset",
    u"themeComponentMetrics", u"dialogScreenIndex", u"proMode",            u"unknownKey",
    u"",                   u"text",               u"chrome",               u"fillerDeckAEqualizerGains",
};

// Hands out the input byte by byte. Past the end it returns zeros instead of failing, so a tree
// under construction can still be finished.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::u16string text() {
        const size_t n = byte() % 12;
        std::u16string t;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = byte();
            // Bytes from 0xF0 give units the plain range cannot: 0xF0 to 0xF3 become high
            // surrogates, 0xF4 to 0xF7 low ones, 0xF8 to 0xFF units from 0xE000. Nothing pairs the
            // surrogates.
            t.push_back(b >= 0xF0 ? static_cast<char16_t>(0xD800 + (b & 0x0F) * 0x100) : static_cast<char16_t>(b));
        }
        return t;
    }
};

struct Tree {
    std::vector<ProfileSettingsNode> nodes;
    std::deque<std::u16string> texts;  // owns every view; a deque never moves what it holds
};

// The view points into the stored string, and a short string keeps its characters inside the
// object itself, so moving it would leave the view dangling.
Utf16View viewOf(Tree& tree, std::u16string text) {
    tree.texts.push_back(std::move(text));
    const std::u16string& kept = tree.texts.back();
    return Utf16View{kept.data(), kept.size()};
}

// Appends a node, then its children depth first, so a subtree is one unbroken run of nodes.
void grow(Reader& in, Tree& tree, uint32_t kind, Utf16View key, int depth) {
    // Kept as an index because the recursive calls may reallocate the vector.
    const size_t index = tree.nodes.size();
    ProfileSettingsNode node{};
    node.kind = kind;
    node.key = key;
    node.flags = in.byte() & 0x0F;
    const uint8_t shape = in.byte();
    if (shape & 1) node.text = viewOf(tree, in.text());
    if (shape & 2) node.canonical = viewOf(tree, in.text());
    if (shape & 4) node.extra = viewOf(tree, in.text());
    // A signed byte, scaled: 3 with bits 8 and 16 set gives 1500, and normalised is then 750
    // unless bit 32 is set.
    node.number = static_cast<int8_t>(in.byte()) * (shape & 8 ? 0.5 : 1.0) * (shape & 16 ? 1000.0 : 1.0);
    node.normalised = shape & 32 ? node.number : node.number / 2;
    tree.nodes.push_back(node);
    if (kind == ZARN_PROFILE_LIST || kind == ZARN_PROFILE_OBJECT) {
        // Up to five children. Containers at depth 4 stay empty, which bounds the recursion.
        const int children = depth < 4 ? in.byte() % 6 : 0;
        for (int i = 0; i < children && in.at < in.size; ++i) {
            const uint8_t k = in.byte();
            Utf16View childKey{};
            if (kind == ZARN_PROFILE_OBJECT) {
                const uint8_t pick = in.byte();
                const size_t keys = sizeof kKeys / sizeof *kKeys;
                // Picks wrap around the 24 keys, so 1 and 25 both give appVolume and an object can
                // hold duplicate keys.
                childKey = pick < 200 ? viewOf(tree, kKeys[pick % keys]) : viewOf(tree, in.text());
            }
            grow(in, tree, k % 6, childKey, depth + 1);
        }
    }
    // One past the last descendant: a root with two leaves gets ends 3, 2, 3.
    tree.nodes[index].end = tree.nodes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    Reader in{data + 10, size - 10};
    int32_t limits[ZARN_PROFILE_LIMIT_COUNT];
    // The first ten bytes steer the run, so the limit count must not exceed nine.
    for (int i = 0; i < ZARN_PROFILE_LIMIT_COUNT; ++i) limits[i] = data[i + 1] % 40;
    limits[ZARN_PROFILE_LIMIT_STAGE] = data[9] % 13;
    Tree tree;
    grow(in, tree, ZARN_PROFILE_OBJECT, Utf16View{}, 0);
    // Sometimes one end index moved, which may break the nesting.
    const bool moved = data[0] & 1;
    if (moved) {
        ProfileSettingsNode& node = tree.nodes[data[1] % tree.nodes.size()];
        // Ranges from 0 to one beyond the node count, and may still nest by chance.
        node.end = data[2] % (tree.nodes.size() + 2);
    }
    const std::u16string label = u"venues.2.settings";
    // The impossible count is a marker: a refusal must leave it untouched.
    Utf16View message{nullptr, UINT64_MAX};
    zarn_dj_profile_result* result = zarn_lib_dj_profile_import(tree.nodes.data(), tree.nodes.size(), limits,
                                                                label.data(), label.size(), &message);
    if (result == nullptr) {
        // Refusal is accepted just for a moved end; an untouched tree must get a result.
        if (!moved || message.count != UINT64_MAX) std::abort();
        return 0;
    }
    if (message.data == nullptr && message.count != 0) std::abort();
    zarn_lib_dj_profile_result_free(result);
    return 0;
}
