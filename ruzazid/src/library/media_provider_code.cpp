/*
 * Maps the core's three-way answer onto an optional: 1 gives the code, a negative answer an empty
 * text, anything else no value.
 */
#include "library/media_provider_code.h"

#include "zarn/media_provider.h"

namespace zarn::qtquick {

std::optional<QByteArray> mediaProviderCode(const QString& path) {
  const QByteArray native = path.toUtf8();
  char code[8] = {};
  const int32_t answer = zarn_lib_media_provider_code(native.constData(), code, sizeof code);
  if (answer == 1) return QByteArray(code);
  if (answer < 0) return QByteArray("");
  return std::nullopt;
}

}  // namespace zarn::qtquick
