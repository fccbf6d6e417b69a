/*
 * Converts nodes between drafts and bytes. Encoding appends upwards and ends with the header,
 * while decoding starts at the header and works down, so the parts must be written in the reverse
 * of the order they are read. Distances count from the header, whose place depends on how many
 * bytes the distances take, so the encoder settles their width before writing. Decoding leaves
 * pointers into the bytes, which the lookups then read without further bounds checks.
 */
#include "keymap/raw/node.h"

#include <algorithm>

namespace zarn::indexer::keymap::raw {
namespace {

constexpr uint8_t kSingleBit = 0x80;
constexpr uint8_t kNextBit = 0x40;    // single: the target ends right below
// Shares its bit with kNextBit; bit 7 decides which meaning holds, so it must be tested first.
constexpr uint8_t kFinalBit = 0x40;   // general: the node is final
constexpr uint8_t kLowMask = 0x3F;

// Labels held in the header of a single-transition node: ' ', 'a'-'z', '0'-'9'.
uint8_t labelCode(uint8_t label) noexcept {
    if (label == ' ') return 1;
    if (label >= 'a' && label <= 'z') return uint8_t(2 + label - 'a');
    if (label >= '0' && label <= '9') return uint8_t(28 + label - '0');
    // Code 0 tells the decoder that the label has a byte of its own.
    return 0;
}

bool labelOfCode(uint8_t code, uint8_t& label) noexcept {
    if (code == 1) label = ' ';
    else if (code >= 2 && code <= 27) label = uint8_t('a' + code - 2);
    else if (code >= 28 && code <= 37) label = uint8_t('0' + code - 28);
    else return false;
    return true;
}

uint64_t readLittleEndian(const uint8_t* p, uint8_t width) noexcept {
    uint64_t value = 0;
    for (uint8_t i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
    return value;
}

// Zero has width 0, so outputs that are all zero take no space; 255 has width 1 and 256 width 2.
uint8_t widthOf(uint64_t value) noexcept {
    uint8_t width = 0;
    while (value) {
        ++width;
        value >>= 8;
    }
    return width;
}

// Zero still takes one byte, unlike in widthOf; 127 takes one and 128 two.
uint8_t varintLength(uint64_t value) noexcept {
    uint8_t length = 1;
    while (value >>= 7) ++length;
    return length;
}

void writeLittleEndian(std::vector<uint8_t>& out, uint64_t value, uint8_t width) {
    for (uint8_t i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool Node::decode(const uint8_t* bytes, uint64_t limit, uint64_t address, Node& node, bool checkTargets) noexcept {
    if (address >= limit) return false;
    const uint8_t header = bytes[address];
    node.address_ = address;
    // `below` is how many bytes of the node lie under the header so far.
    uint64_t below = 0;
    if (header & kSingleBit) {
        node.final_ = false;
        node.count_ = 1;
        node.labels_ = nullptr;
        if (!labelOfCode(header & kLowMask, node.singleLabel_)) {
            // Codes 38 to 63 name no label and are refused; only 0 sends the reader to the byte
            // below.
            if ((header & kLowMask) != 0 || address < 1) return false;
            node.singleLabel_ = bytes[address - 1];
            below = 1;
        }
        if (header & kNextBit) {
            // Addresses are unsigned, so each step down is tested before the subtraction, which
            // would otherwise wrap to a huge index.
            if (address < below + 1) return false;
            node.singleTarget_ = address - below - 1;
        } else {
            uint64_t distance = 0;
            for (int shift = 0;; shift += 7) {
                if (shift > 63 || address < below + 1) return false;
                const uint8_t b = bytes[address - below - 1];
                ++below;
                // The tenth byte has room for bit 63 alone; higher bits would be lost in the
                // shift.
                if (shift == 63 && (b & 0x7E)) return false;
                distance |= uint64_t(b & 0x7F) << shift;
                if (!(b & 0x80)) break;
            }
            // Zero would point the node at itself, and more than the address would fall below byte
            // 0.
            if (distance == 0 || distance > address) return false;
            node.singleTarget_ = address - distance;
        }
        node.size_ = below + 1;
        return true;
    }
    node.final_ = (header & kFinalBit) != 0;
    uint32_t count = header & kLowMask;
    if (count == kLowMask) {
        if (address < 1) return false;
        count += bytes[address - 1];
        below = 1;
        // A byte has 256 values, so distinct labels cannot number more: 63 plus 193 is the highest
        // count.
        if (count > 256) return false;
    }
    node.count_ = count;
    node.labels_ = nullptr;
    if (count == 0) {
        node.distanceWidth_ = node.outputWidth_ = 0;
        node.size_ = below + 1;
        return true;
    }
    if (address < below + 1) return false;
    const uint8_t widths = bytes[address - below - 1];
    ++below;
    const uint8_t distanceWidth = widths & 0x0F;
    const uint8_t outputWidth = widths >> 4;
    // A nibble can say up to 15, but the numbers are read into 64 bits. Output width 0 is valid
    // and reads as 0.
    if (distanceWidth == 0 || distanceWidth > 8 || outputWidth > 8) return false;
    // Three transitions with both widths 1 take 3 + 3 + 2 = 8 bytes, since the first output is not
    // stored.
    const uint64_t bodySize = count + uint64_t(count) * distanceWidth + uint64_t(count - 1) * outputWidth;
    if (address < below + bodySize) return false;
    const uint64_t start = address - below - bodySize;
    // A non-null labels_ marks this form for label, transition and find.
    node.labels_ = bytes + start;
    node.distances_ = node.labels_ + count;
    node.outputs_ = node.distances_ + uint64_t(count) * distanceWidth;
    node.distanceWidth_ = distanceWidth;
    node.outputWidth_ = outputWidth;
    node.size_ = below + bodySize + 1;
    if (!checkTargets) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t distance = readLittleEndian(node.distances_ + uint64_t(i) * distanceWidth, distanceWidth);
        if (distance == 0 || distance > address) return false;
    }
    return true;
}

// The index must be below transitionCount, as nothing here tests it.
Transition Node::transition(uint32_t index) const noexcept {
    Transition t;
    if (!labels_) {
        t.label = singleLabel_;
        t.target = singleTarget_;
        t.output = final_ ? 1 : 0;
        return t;
    }
    t.label = labels_[index];
    t.target = address_ - readLittleEndian(distances_ + uint64_t(index) * distanceWidth_, distanceWidth_);
    t.output = index == 0 ? (final_ ? 1 : 0)
                          : readLittleEndian(outputs_ + uint64_t(index - 1) * outputWidth_, outputWidth_);
    return t;
}

int Node::find(uint8_t label) const noexcept {
    // Nodes without transitions have null labels too, hence the count test.
    if (!labels_) return (count_ == 1 && singleLabel_ == label) ? 0 : -1;
    if (count_ <= 16) {
        for (uint32_t i = 0; i < count_; ++i) {
            if (labels_[i] == label) return int(i);
            if (labels_[i] > label) return -1;
        }
        return -1;
    }
    // Finds the first label not below the wanted one; low ends at count_ when there is none.
    uint32_t low = 0, high = count_;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (labels_[mid] < label) low = mid + 1;
        else high = mid;
    }
    return (low < count_ && labels_[low] == label) ? int(low) : -1;
}

uint64_t encodeNode(const NodeDraft& draft, std::vector<uint8_t>& out) {
    const uint64_t start = out.size();
    const size_t count = draft.transitions.size();
    // This form stores no output, which fits because the first transition of a non-final node has
    // output 0.
    if (count == 1 && !draft.final) {
        const Transition& t = draft.transitions[0];
        const uint8_t code = labelCode(t.label);
        const uint64_t labelBytes = code ? 0 : 1;
        // The last byte written is the header of the last node. With nothing written, start - 1
        // would wrap.
        if (start > 0 && t.target == start - 1) {
            if (!code) out.push_back(t.label);
            out.push_back(uint8_t(kSingleBit | kNextBit | code));
            return out.size() - 1;
        }
        // The distance counts from the header, which sits above it.
        uint8_t length = 1;
        while (varintLength(start + length + labelBytes - t.target) > length) ++length;
        const uint64_t address = start + length + labelBytes;
        const uint64_t distance = address - t.target;
        // The highest group goes first because the decoder reads downwards. Distance 129 becomes
        // 0x01, then 0x81, whose top bit says that more follows below.
        for (int k = length - 1; k >= 0; --k) {
            uint8_t b = uint8_t((distance >> (7 * k)) & 0x7F);
            if (k != length - 1) b |= 0x80;
            out.push_back(b);
        }
        if (!code) out.push_back(t.label);
        out.push_back(uint8_t(kSingleBit | code));
        return out.size() - 1;
    }
    const uint8_t finalBit = draft.final ? kFinalBit : 0;
    // Exactly 63 needs the extra byte as well, holding 0, since 63 in the header announces it.
    const uint64_t extra = count >= kLowMask ? 1 : 0;
    if (count == 0) {
        out.push_back(finalBit);
        return out.size() - 1;
    }
    uint8_t outputWidth = 0;
    uint64_t lowestTarget = UINT64_MAX;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) outputWidth = std::max(outputWidth, widthOf(draft.transitions[i].output));
        lowestTarget = std::min(lowestTarget, draft.transitions[i].target);
    }
    uint8_t distanceWidth = 1;
    uint64_t address = 0;
    // The lowest target is the farthest, so its distance sets the width for all. With start 250,
    // two transitions, output width 1 and lowest target 0, width 1 gives 256, which needs two
    // bytes; width 2 gives 258 and fits.
    for (;; ++distanceWidth) {
        address = start + count * (1 + distanceWidth) + (count - 1) * outputWidth + 1 + extra;
        if (widthOf(address - lowestTarget) <= distanceWidth) break;
    }
    for (const Transition& t : draft.transitions) out.push_back(t.label);
    for (const Transition& t : draft.transitions) writeLittleEndian(out, address - t.target, distanceWidth);
    for (size_t i = 1; i < count; ++i) writeLittleEndian(out, draft.transitions[i].output, outputWidth);
    out.push_back(uint8_t(outputWidth << 4 | distanceWidth));
    if (extra) out.push_back(uint8_t(count - kLowMask));
    out.push_back(uint8_t(finalBit | (extra ? kLowMask : count)));
    return out.size() - 1;
}

}  // namespace zarn::indexer::keymap::raw
