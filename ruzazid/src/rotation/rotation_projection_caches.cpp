/*
 * Packs a queue row's texts into one byte array and later compares fresh texts with it without
 * building a second array. Both loops must list the fields in the same order.
 */
#include "rotation/rotation_projection_caches.h"

#include <cstring>

namespace zarn::qtquick {
namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

QByteArray QueueRowTexts::joined() const {
  QByteArray all;
  for (const char* text : {singerName, title, artist, path, cdgPath, provider}) {
    all.append(orEmpty(text));
    all.append('\0');
  }
  return all;
}

bool QueueRowMemo::sameTexts(const QueueRowTexts& other) const {
  const char* at = texts.constData();
  const char* const end = at + texts.size();
  for (const char* text : {other.singerName, other.title, other.artist, other.path, other.cdgPath, other.provider}) {
    const size_t length = std::strlen(orEmpty(text));
    // The length is tested first so that neither the comparison nor the NUL check reads past the
    // end. The NUL check rejects "Ann" against a stored "Anna".
    if (static_cast<size_t>(end - at) < length + 1 || std::memcmp(at, orEmpty(text), length) != 0 ||
        at[length] != '\0')
      return false;
    at += length + 1;
  }
  return at == end;
}

}  // namespace zarn::qtquick
