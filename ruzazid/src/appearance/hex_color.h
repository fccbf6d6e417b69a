// The one spelling of a colour setting: "#" and six upper-case hexadecimal
// digits. Every colour the operator state stores passes through here.
#pragma once

#include <QString>

namespace zarn::qtquick {

// The trimmed text upper-cased when it is "#" and six hexadecimal digits,
// else the fallback upper-cased (unchecked: callers pass a valid colour).
QString normalizedHexColor(const QString& text, const QString& fallback);

}  // namespace zarn::qtquick
