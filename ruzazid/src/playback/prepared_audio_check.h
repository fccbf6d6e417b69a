// The decode test every prepared song's audio passes before it plays.
#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace zarn::qtquick {

// {"ok": true, "bytes"} when the bytes decode to audio; {"cancelled": true}
// when the flag is set; else {"ok": false, "reason": "Audio cannot be
// decoded: ..."}.
QVariantMap qualifyPreparedAudio(const QByteArray& bytes, const std::shared_ptr<std::atomic_bool>& cancel);

}  // namespace zarn::qtquick
