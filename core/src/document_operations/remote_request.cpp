/*
 * Turns the raw fields of a remote song request into cleaned, length-limited labels. The C++
 * function lays views over the caller's fields and calls the C entry, which checks them, builds
 * the texts inside a heap handle and fills the projection with views into that handle. The C++
 * side copies each text out before the handle is released, so its result owns its strings. A
 * separate helper converts doubles to unsigned integers.
 */
#include "document_operations/remote_request.h"

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include "boundary/view_check.h"
#include "document_operations/utf16_text.h"
#include "zarn/remote_request.h"

// Owns the strings that the projection's views point to, so those views end when the handle is
// freed.
struct zarn_remote_request {
    zarn::core::ProjectedRemoteRequest texts;
};

namespace zarn::core {
namespace {

constexpr size_t kNameLimit = 160;
constexpr size_t kTagLimit = 6;
constexpr size_t kPathLimit = 4096;
constexpr size_t kRequestTextLimit = 120;
constexpr char kInvalidRemoteText[] = "A remote text view coming back from the core library is invalid";

// Cuts first and cleans second, so characters that cleaning removes still count toward the limit:
// of 200 units only the first 160 of a name are looked at. The buffer has the size of the cut
// text, which relies on cleaning never making it longer.
std::u16string clean(std::u16string_view text, size_t limit) {
    text = text.substr(0, limit);
    std::u16string out(text.size(), u'\0');
    out.resize(cleanUtf16Line(text, out.data()));
    return out;
}

// Returns a reference to one of its arguments, so both must outlive the use of the result.
const std::u16string& firstNonEmpty(const std::u16string& a, const std::u16string& b) noexcept {
    return a.empty() ? b : a;
}

ProjectedRemoteRequest project(const RemoteRequestTexts& in, int32_t songId) {
    ProjectedRemoteRequest out;
    const std::u16string remote = u"Remote";
    // The names are cleaned before one is chosen, so a field that cleans to nothing gives way to
    // the next.
    std::u16string singer = clean(textOf(in.singer), kNameLimit);
    std::u16string requestedBy = clean(textOf(in.requestedBy), kNameLimit);
    std::u16string requester = clean(textOf(in.requester), kNameLimit);

    // The singer label does not fall back to the requester, while the requester label does. With
    // only the requester "Ann" filled in, they become "Remote" and "Ann".
    out.singerLabel = firstNonEmpty(firstNonEmpty(singer, requestedBy), remote);
    out.requesterLabel = firstNonEmpty(firstNonEmpty(firstNonEmpty(singer, requestedBy), requester), remote);

    out.titleLabel = clean(textOf(in.title), kNameLimit);
    if (out.titleLabel.empty()) out.titleLabel = clean(textOf(in.song), kNameLimit);
    if (out.titleLabel.empty()) out.titleLabel = clean(textOf(in.query), kNameLimit);
    // The path stem is copied as it is, without the cleaning and the limit applied to the three
    // sources before it.
    if (out.titleLabel.empty()) out.titleLabel = std::u16string(textOf(in.pathStem));
    // Last resort: song id 7 gives "Song 7". With an id of 0 or less the title label stays empty.
    if (out.titleLabel.empty() && songId > 0) {
        std::string digits = std::to_string(songId);
        out.titleLabel = u"Song ";
        out.titleLabel.append(digits.begin(), digits.end());
    }

    out.tag = clean(textOf(in.tag), kTagLimit);
    out.artist = clean(textOf(in.artist), kNameLimit);
    out.path = clean(textOf(in.path), kPathLimit);
    // The request text follows the first field the guest filled in, even
    // when cleaning leaves it empty.
    const Utf16View& source = in.title.count != 0 ? in.title : in.song.count != 0 ? in.song : in.query;
    // The source is chosen by raw length, unlike the title label. If the title cleans to nothing
    // and the song is "Abc", the label becomes "Abc" but the request text stays empty.
    out.requestText = clean(textOf(source), kRequestTextLimit);
    // Moved only at the end, because the requester label above still reads this string.
    out.requester = std::move(requester);
    return out;
}

struct RequestRelease {
    void operator()(zarn_remote_request* r) const noexcept { zarn_lib_remote_request_free(r); }
};

}  // namespace

// The views borrow from f, which must stay alive during the call. Throws when the library returns
// no handle; copyReturnedText gets the message to use for a returned view that is invalid.
ProjectedRemoteRequest projectRemoteRequest(const RemoteRequestFields& f, int32_t songId) {
    RemoteRequestTexts texts{viewOver(f.singer), viewOver(f.requestedBy), viewOver(f.requester),
                             viewOver(f.tag),    viewOver(f.title),       viewOver(f.song),
                             viewOver(f.query),  viewOver(f.pathStem),    viewOver(f.artist),
                             viewOver(f.path)};
    RemoteRequestProjection projection{};
    // Held until all eight texts are copied, and freed by RequestRelease even if one of the copies
    // throws.
    std::unique_ptr<zarn_remote_request, RequestRelease> handle(
        zarn_lib_remote_request_project(&texts, songId, &projection));
    if (!handle) throw std::runtime_error("The remote request projection of the core library is invalid");
    ProjectedRemoteRequest out;
    out.singerLabel = copyReturnedText(projection.singerLabel, kInvalidRemoteText);
    out.requesterLabel = copyReturnedText(projection.requesterLabel, kInvalidRemoteText);
    out.tag = copyReturnedText(projection.tag, kInvalidRemoteText);
    out.titleLabel = copyReturnedText(projection.titleLabel, kInvalidRemoteText);
    out.artist = copyReturnedText(projection.artist, kInvalidRemoteText);
    out.path = copyReturnedText(projection.path, kInvalidRemoteText);
    out.requestText = copyReturnedText(projection.requestText, kInvalidRemoteText);
    out.requester = copyReturnedText(projection.requester, kInvalidRemoteText);
    return out;
}

uint64_t unsignedFromDouble(double x) noexcept { return zarn_lib_double_to_unsigned_or_zero(x); }

}  // namespace zarn::core

using namespace zarn::core;

// Returns a handle that the caller must free with zarn_lib_remote_request_free, or null for
// malformed or overlapping arguments and for lack of memory. The projection is written only on
// success.
extern "C" zarn_remote_request* zarn_lib_remote_request_project(const RemoteRequestTexts* texts, int32_t songId,
                                                                RemoteRequestProjection* projection) noexcept {
    if (!slotWellFormed(texts) || !slotWellFormed(projection)) return nullptr;
    if (viewsOverlap(texts, sizeof *texts, projection, sizeof *projection)) return nullptr;
    const Utf16View* views[] = {&texts->singer, &texts->requestedBy, &texts->requester, &texts->tag,
                                &texts->title,  &texts->song,        &texts->query,     &texts->pathStem,
                                &texts->artist, &texts->path};
    for (const Utf16View* v : views) {
        if (!utf16ViewWellFormed(v->data, v->count)) return nullptr;
        // An input text lying inside the projection would be overwritten when the result is
        // stored, so such a call is refused.
        if (viewsOverlap(v->data, v->count * sizeof(char16_t), projection, sizeof *projection)) return nullptr;
    }
    try {
        auto result = std::make_unique<zarn_remote_request>();
        result->texts = project(*texts, songId);
        // The views are taken from the strings at their final place on the heap. Views of a local
        // copy would dangle, since short strings can keep their characters inside the object.
        const ProjectedRemoteRequest& t = result->texts;
        *projection = RemoteRequestProjection{viewOver(t.singerLabel), viewOver(t.requesterLabel), viewOver(t.tag),
                                              viewOver(t.titleLabel),  viewOver(t.artist),         viewOver(t.path),
                                              viewOver(t.requestText), viewOver(t.requester)};
        return result.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Accepts null, since deleting a null pointer does nothing. The views of the matching projection
// must not be used afterwards.
extern "C" void zarn_lib_remote_request_free(zarn_remote_request* request) noexcept { delete request; }

extern "C" uint64_t zarn_lib_double_to_unsigned_or_zero(double x) noexcept {
    // 2 to the power of 64 is exact as a double, whereas the largest uint64_t would round up to
    // it; hence the limit is tested with >=.
    constexpr double kTwoTo64 = 18446744073709551616.0;
    // Converting a double outside the target range is undefined, so NaN, infinities, negative
    // values and anything from 2 to the power of 64 give 0. Fractions are dropped: 3.9 gives 3,
    // while -0.5 gives 0 through this test.
    if (!std::isfinite(x) || x < 0 || x >= kTwoTo64) return 0;
    return static_cast<uint64_t>(x);
}
