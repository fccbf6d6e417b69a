// Whether a path from the portable settings document may enter the
// settings: only absolute ones, since the document travels between
// machines and a relative path would resolve against whatever folder the
// program happens to run in.
#pragma once

#include <QString>

namespace zarn::qtquick {

// True for a trimmed, non-empty path that starts with "/", with a drive
// letter, a colon and a slash or backslash, or with two slashes or
// backslashes.
bool isPortableAbsolutePath(const QString& path);

}  // namespace zarn::qtquick
