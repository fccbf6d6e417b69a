/*
 * Supplies the steps of a conversion plan: finding source frames, encoding derived texts into
 * drafts, and rendering drafts into complete frames. Output order follows input order in all
 * three.
 */
#include "compat/plan_frames.h"

#include "compat/text_encoding.h"
#include "rich/edit_application.h"

namespace tagsmith::compat {

std::vector<PositionedFrame> find_unflagged_frames(const std::vector<lib::Id3FrameRecord>& frames, std::string_view id) {
    std::vector<PositionedFrame> found;
    for (size_t position = 0; position < frames.size(); ++position) {
        const auto& frame = frames[position];
        // The pointer refers into the caller's vector, which must stay alive and unchanged while
        // the result is used.
        if (frame.id == id && frame.flags() == 0) found.push_back({position, &frame});
    }
    return found;
}

std::vector<RenderedFrame> render_plan_frames(std::vector<FrameDraft> drafts, int targetVersion) {
    std::vector<RenderedFrame> rendered;
    rendered.reserve(drafts.size());
    for (auto& draft : drafts) {
        RenderedFrame frame{draft.id, {}};
        rich::write_frame(frame.frame, draft.id, draft.body, targetVersion);
        // Swapping with an empty buffer releases the draft's memory at once, where clear() could
        // keep it. A large body is then not held twice until the whole list is done.
        Bytes().swap(draft.body);
        rendered.push_back(std::move(frame));
    }
    return rendered;
}

Outcome<std::vector<FrameDraft>> encode_frame_texts(const std::vector<FrameText>& texts, uint8_t encoding) {
    std::vector<FrameDraft> drafts;
    for (const auto& text : texts) {
        auto body = encodeTextBody(encoding, text.text);
        if (!body) return body.failure();
        drafts.push_back({text.id, std::move(*body)});
    }
    return drafts;
}

}  // namespace tagsmith::compat
