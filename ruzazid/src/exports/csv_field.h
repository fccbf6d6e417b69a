// One text as a CSV field of the exports, by the core's rule: one line of
// valid UTF-8, an apostrophe before a leading + - = @, double quotes around
// a text with a quote or a comma.
#pragma once

#include <QString>

#include "zarn/setting_limits.h"

namespace zarn::qtquick {

inline QString csvField(const QString& text) {
  // The core's answer lives in a per-thread buffer until its next call.
  const char* quoted = zarn_csv_quote_field(text.toUtf8().constData());
  return quoted == nullptr ? QString() : QString::fromUtf8(quoted);
}

}  // namespace zarn::qtquick
