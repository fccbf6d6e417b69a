// Any bytes as the request of the lyric and chapter dry runs and of the
// chapter repair review: no crash, exactly one reply each, never an output.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "zarn/tagsmith_chapters.h"
#include "zarn/tagsmith_rich.h"

namespace {

struct Reply {
    int calls = 0;
    bool output = false;
};

void count(const char*, size_t, const uint8_t* output, size_t length, void* context) {
    auto* reply = static_cast<Reply*>(context);
    ++reply->calls;
    reply->output = reply->output || output != nullptr || length != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto entry : {tagsmith_lyrics_validate, tagsmith_chapters_validate, tagsmith_chapter_repair_review}) {
        Reply reply;
        entry(data, size, count, &reply);
        if (reply.calls != 1 || reply.output) std::abort();
    }
    return 0;
}
