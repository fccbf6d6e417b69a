// The audience branding invokables: the background image and its library,
// the overlay image and the overlay's text and image layers. Every picked
// file is checked off the GUI thread; a request serial keeps only the
// newest request of a kind.
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUuid>

#include "audience/audience_image_check.h"
#include "audience/image_overlay.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Changes the background and overlay state in two steps: a picked path goes to
// inspectAudienceImageThen, and the completion then updates the members, saves and notifies.
// Background and overlay each have their own request serial, so a pick of one kind does not cancel
// the other. Setting or clearing an image raises the serial, while layer requests only compare
// against the overlay's. Overlay edits work on a copy of the map and pass it through
// normalizedImageOverlay before it is stored. The background library has its own settings key and
// is written apart from saveSettings.
constexpr int kBackgroundLibraryLimit = 64;
// Text and image layers count together towards this limit.
constexpr int kOverlayLayerLimit = 32;
const QString kLibraryKey = QStringLiteral("audience/backgroundImageLibrary");

// A result without the "valid" key counts as invalid, because a missing value converts to false.
bool validImage(const QVariantMap& result) { return result.value(QStringLiteral("valid")).toBool(); }
QString checkedPath(const QVariantMap& result) { return result.value(QStringLiteral("path")).toString(); }

}  // namespace

// The check holds its own copy of the path, so the caller's string may be gone by the time it
// runs.
void ZarnQtQuickOperatorState::inspectAudienceImageThen(const QString& path,
                                                        std::function<void(const QVariantMap&)> completion) {
  runMediaCheck([path] { return inspectAudienceImage(path); }, std::move(completion), ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::writeAudienceBackgroundImageLibrary() {
  QSettings().setValue(kLibraryKey, audienceBackgroundImageLibrary_);
}

// Empty paths, exact duplicates and additions to a full library are ignored without an error, and
// nothing is evicted. Settings are written only when the list really grew.
void ZarnQtQuickOperatorState::rememberAudienceBackgroundImage(const QString& path) {
  if (path.isEmpty() || audienceBackgroundImageLibrary_.contains(path) ||
      audienceBackgroundImageLibrary_.size() >= kBackgroundLibraryLimit)
    return;
  audienceBackgroundImageLibrary_.append(path);
  writeAudienceBackgroundImageLibrary();
}

QUrl ZarnQtQuickOperatorState::audienceBackgroundImageUrl() const {
  return audienceBackgroundImagePath_.isEmpty() ? QUrl() : QUrl::fromLocalFile(audienceBackgroundImagePath_);
}

QVariantList ZarnQtQuickOperatorState::audienceBackgroundImages() const {
  QVariantList rows;
  const auto row = [](const QString& path) {
    return QVariantMap{{QStringLiteral("path"), path},
                       {QStringLiteral("name"), QFileInfo(path).fileName()},
                       {QStringLiteral("url"), QUrl::fromLocalFile(path)}};
  };
  // The current image can be absent from the library, for instance when the library was full as it
  // was chosen. It then gets an extra row at the front, so 64 library entries give 65 rows.
  if (!audienceBackgroundImagePath_.isEmpty() && !audienceBackgroundImageLibrary_.contains(audienceBackgroundImagePath_))
    rows.append(row(audienceBackgroundImagePath_));
  for (const QString& path : audienceBackgroundImageLibrary_) rows.append(row(path));
  return rows;
}

void ZarnQtQuickOperatorState::setAudienceBackgroundImage(const QString& path) {
  // If image A takes serial 5 and image B takes serial 6 before A's check ends, A's result finds 6
  // and is dropped, whichever check finishes first.
  const quint64 serial = ++audienceBackgroundImageRequestSerial_;
  audienceBackgroundImageError_.clear();
  notifyAudiencePresentationChanged();
  inspectAudienceImageThen(path, [this, serial](const QVariantMap& result) {
    if (serial != audienceBackgroundImageRequestSerial_) return;
    if (validImage(result)) {
      // The outgoing image is remembered before its path is overwritten, so the operator can
      // return to it if the library has room.
      rememberAudienceBackgroundImage(audienceBackgroundImagePath_);
      audienceBackgroundImagePath_ = checkedPath(result);
      rememberAudienceBackgroundImage(audienceBackgroundImagePath_);
      status_ = tr("Audience background image updated");
      saveSettings(false);
    } else {
      // A failed check leaves the current background in place and changes only the error text.
      audienceBackgroundImageError_ = tr("This image is unavailable. Choose another image.");
    }
    notifyAudiencePresentationChanged();
  });
}

// Takes no serial, so several additions in a row can all succeed. The limit is tested again when a
// result arrives: with 63 entries two additions may both start, but the first fills the library
// and the second is then ignored.
void ZarnQtQuickOperatorState::addAudienceBackgroundImage(const QString& path) {
  if (audienceBackgroundImageLibrary_.size() >= kBackgroundLibraryLimit) return;
  audienceBackgroundImageError_.clear();
  notifyAudiencePresentationChanged();
  inspectAudienceImageThen(path, [this](const QVariantMap& result) {
    if (validImage(result))
      rememberAudienceBackgroundImage(checkedPath(result));
    else
      audienceBackgroundImageError_ = tr("This image could not be opened. Choose another file.");
    notifyAudiencePresentationChanged();
  });
}

void ZarnQtQuickOperatorState::removeAudienceBackgroundImage(const QString& path) {
  // The image in use cannot be removed from the library; it has to be replaced or cleared first.
  if (path == audienceBackgroundImagePath_) return;
  if (audienceBackgroundImageLibrary_.removeAll(path) == 0) return;
  writeAudienceBackgroundImageLibrary();
  audienceBackgroundImageError_.clear();
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::clearAudienceBackgroundImage() {
  // Raising the serial makes a check that is still running stale; otherwise its result would bring
  // a background back after the clear.
  ++audienceBackgroundImageRequestSerial_;
  // Must come before the path is cleared, or an image not yet in the library would be lost from
  // the choices. An empty path is ignored.
  rememberAudienceBackgroundImage(audienceBackgroundImagePath_);
  audienceBackgroundImagePath_.clear();
  audienceBackgroundImageError_.clear();
  status_ = tr("Audience background image cleared");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceImageOverlay(const QString& path) {
  // Raising this serial also drops layer image checks still under way, since they compare against
  // the same counter.
  const quint64 serial = ++audienceOverlayRequestSerial_;
  inspectAudienceImageThen(path, [this, serial](const QVariantMap& result) {
    if (serial != audienceOverlayRequestSerial_) return;
    if (!validImage(result)) {
      status_ = QStringLiteral("Audience overlay image is unavailable");
      emit changed();
      return;
    }
    // Starting from the present overlay keeps its position, width and layers; only the path is
    // replaced and the overlay switched on.
    QVariantMap overlay = normalizedImageOverlay(audienceOverlay_);
    overlay.insert(QStringLiteral("path"), checkedPath(result));
    overlay.insert(QStringLiteral("enabled"), true);
    audienceOverlay_ = normalizedImageOverlay(overlay);
    status_ = QStringLiteral("Audience overlay image updated");
    saveSettings(false);
    notifyAudiencePresentationChanged();
  });
}

void ZarnQtQuickOperatorState::clearAudienceImageOverlay() {
  ++audienceOverlayRequestSerial_;
  // Starting from an empty map drops the old path, position and width. Layers and styles are
  // carried over by hand, so clearing the overlay image does not delete the operator's text and
  // image layers.
  QVariantMap overlay = normalizedImageOverlay({});
  overlay.insert(QStringLiteral("layers"), audienceOverlay_.value(QStringLiteral("layers")));
  overlay.insert(QStringLiteral("styles"), audienceOverlay_.value(QStringLiteral("styles")));
  audienceOverlay_ = normalizedImageOverlay(overlay);
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::updateAudienceImageOverlay(const QVariantMap& changes, bool persist) {
  // The old state is normalized as well, so the comparison below is between two maps of the same
  // form.
  const QVariantMap previous = normalizedImageOverlay(audienceOverlay_);
  QVariantMap next = previous;
  // Only these keys are taken from the caller. A path or layers entry in the changes is ignored,
  // so a file cannot get in here without its image check.
  for (const char* key : {"x", "y", "width", "enabled", "styles"}) {
    const QString name = QLatin1String(key);
    if (changes.contains(name)) next.insert(name, changes.value(name));
  }
  next = normalizedImageOverlay(next);
  const bool leadChanged = imageOverlayStanzaLead(next) != imageOverlayStanzaLead(previous);
  const bool same = next == previous;
  audienceOverlay_ = next;
  // With persist false the new state applies at once but is not saved by this call.
  if (persist) saveSettings(false);
  if (!same) notifyAudiencePresentationChanged();
  if (leadChanged && cdgPlayback_ != nullptr) {
    // The lead shifts the CD+G page: render the current frame again.
    invalidateCdgTimeline();
    lastRequestedCdgFrame_ = -1;
    requestCdgFrame(presentationPositionMilliseconds_);
  }
}

void ZarnQtQuickOperatorState::appendAudienceOverlayField(const QString& type, const QString& path) {
  QVariantList layers = audienceOverlay_.value(QStringLiteral("layers")).toList();
  // The limit is tested when the layer is appended, so an image layer is measured against the list
  // as it stands after its check. A full list drops the layer silently.
  if (layers.size() >= kOverlayLayerLimit) return;
  const bool text = type == QLatin1String("text");
  // Each layer gets a fresh id, by which the update, image and remove calls find it later, since
  // its index can shift.
  layers.append(QVariantMap{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("path"), path},
                            {QStringLiteral("text"), text ? QStringLiteral("New message") : QString()},
                            {QStringLiteral("x"), 40},
                            {QStringLiteral("y"), 40},
                            {QStringLiteral("width"), 320},
                            {QStringLiteral("enabled"), true}});
  QVariantMap overlay = audienceOverlay_;
  overlay.insert(QStringLiteral("layers"), layers);
  audienceOverlay_ = normalizedImageOverlay(overlay);
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::addAudienceOverlayField(const QString& type, const QString& path) {
  if (type == QLatin1String("text")) {
    appendAudienceOverlayField(type, QString());
    return;
  }
  if (type != QLatin1String("image")) return;
  // The serial is read but not raised, so several image layers added in quick succession all
  // arrive. Setting or clearing the overlay image in the meantime discards them.
  const quint64 serial = audienceOverlayRequestSerial_;
  inspectAudienceImageThen(path, [this, serial](const QVariantMap& result) {
    if (serial != audienceOverlayRequestSerial_) return;
    if (validImage(result)) {
      appendAudienceOverlayField(QStringLiteral("image"), checkedPath(result));
      return;
    }
    status_ = QStringLiteral("Audience overlay image is unavailable");
    emit changed();
  });
}

void ZarnQtQuickOperatorState::setAudienceOverlayFieldImage(const QString& id, const QString& path) {
  const quint64 serial = audienceOverlayRequestSerial_;
  inspectAudienceImageThen(path, [this, serial, id](const QVariantMap& result) {
    if (serial != audienceOverlayRequestSerial_) return;
    if (!validImage(result)) {
      status_ = QStringLiteral("Audience overlay image is unavailable");
      emit changed();
      return;
    }
    // The list is read when the result arrives, not when the request was made, so edits during the
    // check are kept. If the layer has been removed by then, no id matches and nothing is changed
    // or saved.
    QVariantList layers = audienceOverlay_.value(QStringLiteral("layers")).toList();
    for (QVariant& entry : layers) {
      QVariantMap layer = entry.toMap();
      if (layer.value(QStringLiteral("id")).toString() != id ||
          layer.value(QStringLiteral("type")).toString() != QLatin1String("image"))
        continue;
      layer.insert(QStringLiteral("path"), checkedPath(result));
      // toMap returned a copy, so the changed layer has to be written back into the list.
      entry = layer;
      QVariantMap overlay = audienceOverlay_;
      overlay.insert(QStringLiteral("layers"), layers);
      audienceOverlay_ = normalizedImageOverlay(overlay);
      saveSettings(false);
      notifyAudiencePresentationChanged();
      return;
    }
  });
}

void ZarnQtQuickOperatorState::updateAudienceOverlayField(const QString& id, const QVariantMap& changes) {
  QVariantList layers = audienceOverlay_.value(QStringLiteral("layers")).toList();
  for (QVariant& entry : layers) {
    QVariantMap layer = entry.toMap();
    if (layer.value(QStringLiteral("id")).toString() != id) continue;
    // Id, type and path are left out on purpose of the accepted keys: the id must stay stable, and
    // a new path goes through setAudienceOverlayFieldImage, which checks the file.
    for (const char* key : {"text", "x", "y", "width", "fontSize", "color", "enabled", "transparency"}) {
      const QString name = QLatin1String(key);
      if (changes.contains(name)) layer.insert(name, changes.value(name));
    }
    entry = layer;
    QVariantMap overlay = audienceOverlay_;
    overlay.insert(QStringLiteral("layers"), layers);
    audienceOverlay_ = normalizedImageOverlay(overlay);
    saveSettings(false);
    notifyAudiencePresentationChanged();
    return;
  }
}

void ZarnQtQuickOperatorState::removeAudienceOverlayField(const QString& id) {
  QVariantList layers = audienceOverlay_.value(QStringLiteral("layers")).toList();
  for (qsizetype n = 0; n < layers.size(); ++n) {
    if (layers.at(n).toMap().value(QStringLiteral("id")).toString() != id) continue;
    // Removal shifts the later indices, which does no harm because the loop is left right after
    // it.
    layers.removeAt(n);
    QVariantMap overlay = audienceOverlay_;
    overlay.insert(QStringLiteral("layers"), layers);
    audienceOverlay_ = normalizedImageOverlay(overlay);
    saveSettings(false);
    notifyAudiencePresentationChanged();
    return;
  }
}

}  // namespace zarn::qtquick
