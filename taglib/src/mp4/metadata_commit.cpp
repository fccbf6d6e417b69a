/*
 * Ends an edit by returning an inspection document for the item list or a failure. Bounds are
 * checked first, then an unchanged list returns without touching the stream, and only after that
 * does unmodeled data block the edit. A changed list is planned, written over the old box and read
 * back, so a failure after the write leaves the stream already altered.
 */
#include "mp4/metadata_commit.h"

#include "mp4/ilst_codec.h"
#include "mp4/ilst_inspection.h"
#include "mp4/item_rules.h"
#include "mp4/movie_rewrite.h"

namespace tagsmith::ilst {

Outcome<structured::Value> commit(const media::CallerStream& stream, const Mp4WalkFlags& walk, const Mp4Items& staged,
                                  const Mp4Items& original) {
    if (auto bounded = check_item_bounds(staged); !bounded) return bounded.failure();
    if (item_lists_equal(staged, original)) {
        auto document = inspect(staged);
        if (document && walk.unmodeled_data) mark_read_only_source(*document);
        return document;
    }
    if (walk.unmodeled_data)
        return fail("MP4 locale/flags or unmodeled child data require a preserving adapter; original retained");
    if (auto at = stream.rewind(); !at) return at.failure();
    // The readback is compared with this built form, not with the raw staged list, because this is
    // what gets encoded.
    const Mp4Items expected = build_tag(staged);
    auto plan = plan_movie_rewrite(stream, walk, encode_ilst(expected));
    if (!plan) return plan.failure();
    if (auto written = stream.replace_span(plan->start, plan->oldLength, plan->bytes); !written) return written.failure();

    auto reread = load_items(stream);
    if (!reread) return reread.failure();
    if (!item_lists_equal(*reread, expected)) return fail(kReadbackMismatch);
    // The written movie box must still point at the same audio.
    Bytes movie(plan->bytes.size());
    if (auto moved = stream.seek_to(plan->start); !moved) return moved.failure();
    if (auto read = stream.read_exact(movie.data(), movie.size()); !read) return read.failure();
    // Empty when the rewritten box is not moov or has no chunk entries; there is then nothing to
    // compare.
    if (!plan->chunkOffsets.empty()) {
        auto offsets = chunk_offsets(movie);
        if (!offsets || *offsets != plan->chunkOffsets) return fail(kReadbackMismatch);
    }
    return inspect(*reread);
}

}  // namespace tagsmith::ilst
