// Any bytes as what a local client sends: the frame verdict names a range
// inside the buffer, a command is cleaned into no more than its room, and
// the answer format is only ever one of the three exact words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/local_control.h"

namespace {

void checkFrame(const uint8_t* data, size_t size, uint64_t maximum) {
    std::vector<char> buffer(data, data + size);
    const char* bytes = size == 0 ? nullptr : buffer.data();
    DataFrameVerdict verdict{};
    if (!zarn_lib_data_frame_parse(bytes, size, maximum, &verdict)) std::abort();
    if (verdict.kind > ZARN_FRAME_TRAILING_DATA || verdict.framed > 1) std::abort();
    if (verdict.kind == ZARN_FRAME_TOO_LARGE && size <= maximum) std::abort();
    if (size > maximum && verdict.kind != ZARN_FRAME_TOO_LARGE) std::abort();
    if (verdict.kind != ZARN_FRAME_COMPLETE) {
        if (verdict.offset != 0 || verdict.length != 0) std::abort();
        return;
    }
    if (verdict.offset > size || verdict.length > size - verdict.offset) std::abort();
    if (verdict.framed == 1) {
        // The payload runs to the end of the buffer, right after the header's line feed.
        if (verdict.length == 0 || verdict.offset + verdict.length != size || bytes[verdict.offset - 1] != '\n')
            std::abort();
    } else if (verdict.length > 0) {
        // A plain line: trimmed, and all of it before the first line feed.
        const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', size));
        if (lf == nullptr || bytes + verdict.offset + verdict.length > lf) std::abort();
        for (char c : {bytes[verdict.offset], bytes[verdict.offset + verdict.length - 1]})
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') std::abort();
    }
}

void checkCommand(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t tokenUnits = data[0] % 8;
    const uint64_t capacity = data[1];
    std::u16string units((size - 2) / 2, u'\0');
    std::memcpy(units.data(), data + 2, units.size() * 2);
    const size_t cut = tokenUnits < units.size() ? tokenUnits : units.size();
    const std::u16string token = units.substr(0, cut), command = units.substr(cut);
    const std::u16string expected = token;
    const uint64_t room = capacity < command.size() ? capacity : command.size();
    std::vector<char16_t> output(room + 1, u'\xFFFF');
    uint64_t written = UINT64_MAX;
    const bool accepted = zarn_lib_local_command_parse(token.data(), token.size(), expected.data(), expected.size(),
                                                       command.data(), command.size(), capacity, output.data(),
                                                       room, &written);
    if (accepted != !token.empty()) std::abort();
    if (!accepted) {
        if (written != UINT64_MAX) std::abort();
        return;
    }
    if (written > room || output[room] != u'\xFFFF') std::abort();
    // A token that differs in its last unit is refused.
    std::u16string wrong = token;
    wrong.back() = static_cast<char16_t>(wrong.back() ^ 1);
    uint64_t unused = 0;
    if (zarn_lib_local_command_parse(wrong.data(), wrong.size(), expected.data(), expected.size(), command.data(),
                                     command.size(), capacity, output.data(), room, &unused))
        std::abort();
}

void checkFormat(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    const int32_t format = zarn_lib_response_format_parse(text.data(), text.size());
    const std::u16string_view word(text);
    const int32_t want = word == u"json" ? 0 : word == u"gcf" ? 1 : word == u"auto" ? 2 : -1;
    if (format != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint64_t maximum = data[1] < 200 ? UINT64_MAX : (size - 2) * (data[1] - 200) / 40;
    switch (data[0] % 3) {
        case 0: checkFrame(data + 2, size - 2, maximum); break;
        case 1: checkCommand(data + 2, size - 2); break;
        default: checkFormat(data + 2, size - 2); break;
    }
    return 0;
}
