// A folder or file text from the interface (a file URL or a plain path) as
// a local path.
#pragma once

#include <QString>

namespace zarn::qtquick {

// The trimmed text read as a tolerant URL: its local path when it names a
// local file, else the trimmed text itself.
QString localPathFromUrlText(const QString& text);

}  // namespace zarn::qtquick
