/*
 * Reduces a singer's name to a key under which spellings that differ just in case or spacing meet.
 */
#include "rotation/singer_identity_key.h"

namespace zarn::qtquick {
namespace {

// Tab, line feed and carriage return pass, so that simplified() can turn them into spaces.
bool isRemovedControl(char16_t c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

}  // namespace

QString singerIdentityKey(const QString& name) {
  QString kept;
  // The cut comes first, so characters removed later still count towards the 160.
  const QStringView head = QStringView(name).left(160);
  kept.reserve(head.size());
  for (const QChar c : head)
    if (!isRemovedControl(c.unicode())) kept.append(c);
  return kept.simplified().toCaseFolded();
}

}  // namespace zarn::qtquick
