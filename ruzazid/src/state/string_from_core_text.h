// Core texts live in a per-thread buffer until the thread's next core call:
// copy them at once. A null text is the empty string.
#pragma once

#include <QString>

namespace zarn::qtquick {

inline QString stringFromCoreText(const char* text) {
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

}  // namespace zarn::qtquick
