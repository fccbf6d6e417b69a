// A host stream over bytes in memory, with the host misbehaviours the
// library must survive: short transfers, lies about counts, dropped
// writes and a failure at a chosen call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/bytes.h"

namespace tagsmith::testing {

struct MemoryStream {
    Bytes data;
    uint64_t position = 0;
    uint64_t maxTransfer = std::numeric_limits<uint64_t>::max();
    int64_t failAtCall = -1;      // this call (counted from 0) answers -1
    int64_t readExtra = 0;        // added to every read count
    int64_t writeAnswer = -2;     // when >= -1, every write answers this
    bool dropWrites = false;      // writes report success and change nothing
    std::vector<uint32_t> operations;

    static int64_t call(void* context, uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length) {
        return static_cast<MemoryStream*>(context)->answer(operation, offset, buffer, length);
    }

    size_t count(uint32_t operation) const { return std::count(operations.begin(), operations.end(), operation); }

private:
    int64_t answer(uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length) {
        const auto index = static_cast<int64_t>(operations.size());
        operations.push_back(operation);
        if (index == failAtCall) return -1;
        switch (operation) {
            case 0: {
                const uint64_t left = position < data.size() ? data.size() - position : 0;
                const uint64_t n = std::min({length, left, maxTransfer});
                std::memcpy(buffer, data.data() + position, n);
                position += n;
                return static_cast<int64_t>(n) + readExtra;
            }
            case 1: {
                if (writeAnswer >= -1) return writeAnswer;
                const uint64_t n = std::min(length, maxTransfer);
                if (!dropWrites) {
                    if (data.size() < position + n) data.resize(position + n);
                    std::memcpy(data.data() + position, buffer, n);
                }
                position += n;
                return static_cast<int64_t>(n);
            }
            case 2: {
                const int64_t base = length == 0 ? 0 : length == 1 ? static_cast<int64_t>(data.size())
                                                                   : static_cast<int64_t>(position);
                if (length > 2 || base + offset < 0) return -1;
                position = static_cast<uint64_t>(base + offset);
                return static_cast<int64_t>(position);
            }
            case 3: return static_cast<int64_t>(data.size());
            case 4:
                if (offset < 0) return -1;
                data.resize(static_cast<size_t>(offset));
                return 0;
            case 5: return 0;
            default: return -1;
        }
    }
};

}  // namespace tagsmith::testing
