/*
 * Builds errors from an errno, a refusal and a message. System errors carry the refusal None and
 * the system's text; refusals get a related errno as well, so callers can test either.
 */
#include "zarn/platform/error.h"

#include <cerrno>

namespace zarn::platform {

Error Error::fromErrno(int code) { return Error(code, Refusal::None, std::generic_category().message(code)); }

Error Error::refused(Refusal refusal) {
    switch (refusal) {
        case Refusal::None: break;
        case Refusal::Link: return Error(ELOOP, refusal, "is a symbolic link");
        case Refusal::NotRegularFile: return Error(EINVAL, refusal, "not a regular file");
        case Refusal::TooLarge: return Error(EFBIG, refusal, "file is larger than its limit");
        case Refusal::Changed: return Error(EAGAIN, refusal, "file changed while it was read");
        case Refusal::OverBudget: return Error(ENOMEM, refusal, "no budget left for the file's bytes");
        case Refusal::Busy: return Error(EWOULDBLOCK, refusal, "lock is held elsewhere");
        case Refusal::NotUtf8: return Error(EILSEQ, refusal, "Path is not valid UTF-8");
        case Refusal::NotPrivate: return Error(EACCES, refusal, "folder is not private to this user");
    }
    // Reached for None and for values outside the enumeration. Without a default case, a compiler
    // can warn when an enumerator is left out of the switch.
    return Error(EINVAL, Refusal::None, "invalid refusal");
}

}  // namespace zarn::platform
