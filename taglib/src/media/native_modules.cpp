#include "media/native_modules.h"

#include <string>

namespace tagsmith {

namespace {

Failure unsupported(std::string_view container) {
    return fail(std::string(container) + " metadata is not supported");
}

}  // namespace

namespace asf {
Outcome<structured::Value> apply_edits(const media::CallerStream&, const structured::Value*) { return unsupported("ASF"); }
}  // namespace asf
namespace caf {
Outcome<structured::Value> apply_edits(const media::CallerStream&, const structured::Value*) { return unsupported("CAF"); }
}  // namespace caf
namespace dsf {
Outcome<structured::Value> apply_edits(const media::CallerStream&, const structured::Value*) { return unsupported("DSF"); }
}  // namespace dsf
namespace dff {
Outcome<structured::Value> apply_policy(const media::CallerStream&, const structured::Value*) {
    return unsupported("DSDIFF");
}
}  // namespace dff

}  // namespace tagsmith
