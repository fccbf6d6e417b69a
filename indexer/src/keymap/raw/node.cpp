#include "keymap/raw/node.h"

namespace zarn::indexer::keymap::raw {
namespace {

constexpr uint8_t kFinalBit = 0x80;
constexpr uint8_t kSingleBit = 0x40;
constexpr uint8_t kCountMask = 0x3F;

uint64_t readLittleEndian(const uint8_t* p, uint8_t width) noexcept {
    uint64_t value = 0;
    for (uint8_t i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
    return value;
}

uint8_t widthOf(uint64_t value) noexcept {
    uint8_t width = 0;
    while (value) {
        ++width;
        value >>= 8;
    }
    return width;
}

void writeLittleEndian(std::vector<uint8_t>& out, uint64_t value, uint8_t width) {
    for (uint8_t i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool Node::decode(const uint8_t* bytes, uint64_t limit, uint64_t address, Node& node) noexcept {
    if (address >= limit) return false;
    const uint8_t header = bytes[address];
    node.address_ = address;
    node.final_ = (header & kFinalBit) != 0;
    uint64_t pos = address + 1;
    if (header & kSingleBit) {
        if (header & kCountMask) return false;
        if (pos >= limit) return false;
        node.singleLabel_ = bytes[pos++];
        uint64_t distance = 0;
        for (int shift = 0;; shift += 7) {
            if (pos >= limit || shift > 63) return false;
            const uint8_t b = bytes[pos++];
            if (shift == 63 && (b & 0x7E)) return false;
            distance |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (distance == 0 || distance > address) return false;
        node.singleTarget_ = address - distance;
        node.count_ = 1;
        node.labels_ = nullptr;
        node.size_ = pos - address;
        return true;
    }
    uint32_t count = header & kCountMask;
    if (count == kCountMask) {
        if (pos >= limit) return false;
        count += bytes[pos++];
        if (count > 256) return false;
    }
    node.count_ = count;
    if (count == 0) {
        node.labels_ = nullptr;
        node.distanceWidth_ = node.outputWidth_ = 0;
        node.size_ = pos - address;
        return true;
    }
    if (pos >= limit) return false;
    const uint8_t widths = bytes[pos++];
    const uint8_t distanceWidth = widths & 0x0F;
    const uint8_t outputWidth = widths >> 4;
    if (distanceWidth == 0 || distanceWidth > 8 || outputWidth > 8) return false;
    const uint64_t bodySize = count + uint64_t(count) * distanceWidth + uint64_t(count - 1) * outputWidth;
    if (bodySize > limit - pos) return false;
    node.labels_ = bytes + pos;
    node.distances_ = node.labels_ + count;
    node.outputs_ = node.distances_ + uint64_t(count) * distanceWidth;
    node.distanceWidth_ = distanceWidth;
    node.outputWidth_ = outputWidth;
    node.size_ = pos + bodySize - address;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t distance = readLittleEndian(node.distances_ + uint64_t(i) * distanceWidth, distanceWidth);
        if (distance == 0 || distance > address) return false;
    }
    return true;
}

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
    if (!labels_) return (count_ == 1 && singleLabel_ == label) ? 0 : -1;
    if (count_ <= 16) {
        for (uint32_t i = 0; i < count_; ++i) {
            if (labels_[i] == label) return int(i);
            if (labels_[i] > label) return -1;
        }
        return -1;
    }
    uint32_t low = 0, high = count_;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (labels_[mid] < label) low = mid + 1;
        else high = mid;
    }
    return (low < count_ && labels_[low] == label) ? int(low) : -1;
}

void encodeNode(const NodeDraft& draft, std::vector<uint8_t>& out) {
    const uint64_t address = out.size();
    const uint8_t finalBit = draft.final ? kFinalBit : 0;
    const size_t count = draft.transitions.size();
    if (count == 1) {
        out.push_back(finalBit | kSingleBit);
        out.push_back(draft.transitions[0].label);
        uint64_t distance = address - draft.transitions[0].target;
        do {
            uint8_t b = distance & 0x7F;
            distance >>= 7;
            if (distance) b |= 0x80;
            out.push_back(b);
        } while (distance);
        return;
    }
    if (count < kCountMask) {
        out.push_back(finalBit | uint8_t(count));
    } else {
        out.push_back(finalBit | kCountMask);
        out.push_back(uint8_t(count - kCountMask));
    }
    if (count == 0) return;
    uint8_t distanceWidth = 1, outputWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t w = widthOf(address - draft.transitions[i].target);
        if (w > distanceWidth) distanceWidth = w;
        if (i > 0 && widthOf(draft.transitions[i].output) > outputWidth) outputWidth = widthOf(draft.transitions[i].output);
    }
    out.push_back(uint8_t(outputWidth << 4 | distanceWidth));
    for (const Transition& t : draft.transitions) out.push_back(t.label);
    for (const Transition& t : draft.transitions) writeLittleEndian(out, address - t.target, distanceWidth);
    for (size_t i = 1; i < count; ++i) writeLittleEndian(out, draft.transitions[i].output, outputWidth);
}

}  // namespace zarn::indexer::keymap::raw
