// The soundboard's members of the operator state: the controller's state
// mirrored as properties, the invokables of the soundboard window and the
// carts panel, the background jobs (the one cart load at start, the sets
// file writes, cart media read into memory), automatic saves after edits,
// cart edit history, video title lookups, the volume and the goal horn.
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

#include "music/cart_sets_file.h"
#include "music/youtube_cart_link.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "playback/bounded_media_read.h"
#include "zarn/setting_limits.h"

#ifndef ZARN_SOUND_CATALOG_URL
// A build can define another page. It has to be a string literal, because browseSoundboardCatalog
// wraps it in QStringLiteral.
#define ZARN_SOUND_CATALOG_URL "https://freesound.org/browse/"
#endif

namespace zarn::qtquick {
namespace {

// Counts lookups in flight. Once 16 are running, a further one is skipped and not queued, so that
// cart keeps its placeholder name.
constexpr int kMaxTitleLookups = 16;
// Applied twice: while the reply arrives, to abort it early, and again before it is parsed.
constexpr qint64 kMaxTitleReplyBytes = 65536;

// Binds the built-in cart callback, so that prepareSave can take this as a plain serializer and
// restoreCartEdit writes the same form as a normal save.
QByteArray serializeWithBuiltins(const QStringList& setNames, const QList<QStringList>& clipNames,
                                 const QList<QStringList>& clipPaths, int selected) {
  return serializeCartSets(setNames, clipNames, clipPaths, selected, &materializeBuiltinCart);
}

}  // namespace

// The player does not choose clips itself. It is told to follow the controller's media whenever
// either signal below fires, and its own signals go back to the controller. It is a child of this
// object, but prepareForShutdown deletes it early and clears the pointer.
void ZarnQtQuickOperatorState::connectSoundboard() {
  cartPlayer_ = new ZarnCartPlayer({}, this);
  const auto follow = [this] {
    if (cartPlayer_ == nullptr) return;
    // The volume is set before the media is followed, so a newly started clip does not begin at
    // the previous clip's level.
    cartPlayer_->setVolume(cartPlayerVolume(soundboardVolume_, goalBuzzerActive(), playbackStatus_,
                                            nhl_ != nullptr ? nhl_->performanceVolumePercent() : 100));
    cartPlayer_->follow(soundboardController_.mediaUrl(), soundboardController_.mediaDevice());
  };
  connect(this, &ZarnQtQuickOperatorState::changed, this, follow);
  connect(this, &ZarnQtQuickOperatorState::playbackControlsChanged, this, follow);
  // The URL is compared because a signal about an earlier clip can arrive after another was
  // chosen; without the test it would finish the wrong one. The failure handler below does the
  // same.
  connect(cartPlayer_, &ZarnCartPlayer::finished, this, [this](const QUrl& url) {
    if (url == soundboardController_.mediaUrl()) soundboardController_.finishClip();
  });
  connect(cartPlayer_, &ZarnCartPlayer::failed, this, [this](const QUrl& url, const QString& message) {
    if (url == soundboardController_.mediaUrl()) soundboardController_.reportError(message);
  });
}

// ---- Mirrored state ----

QStringList ZarnQtQuickOperatorState::soundboardClips() const { return soundboardController_.clips(); }
QStringList ZarnQtQuickOperatorState::soundboardSets() const { return soundboardController_.sets(); }
int ZarnQtQuickOperatorState::soundboardSetIndex() const { return soundboardController_.setIndex(); }
bool ZarnQtQuickOperatorState::soundboardDirty() const { return soundboardController_.dirty(); }
QString ZarnQtQuickOperatorState::activeSoundboardClip() const { return soundboardController_.activeClip(); }
QUrl ZarnQtQuickOperatorState::soundboardMediaUrl() const { return soundboardController_.mediaUrl(); }
QIODevice* ZarnQtQuickOperatorState::soundboardMediaDevice() const { return soundboardController_.mediaDevice(); }
QString ZarnQtQuickOperatorState::soundboardFolder() const { return zarn::qtquick::soundboardFolder(); }
bool ZarnQtQuickOperatorState::soundboardDialogVisible() const { return soundboardController_.dialogVisible(); }
// Derived from the controller on each call rather than stored, so it cannot drift from what plays.
// An empty horn path counts as inactive.
bool ZarnQtQuickOperatorState::goalBuzzerActive() const {
  const QString horn = soundboardController_.goalHornPath();
  return !horn.isEmpty() && soundboardController_.clipActive(horn);
}

void ZarnQtQuickOperatorState::setSoundboardVolume(double value) {
  const double volume = zarn_clamp_volume(value, soundboardVolume_);
  // Tiny differences are ignored, so a control that echoes its value back causes no save: from 0.5
  // to 0.50005 nothing happens.
  if (std::abs(volume - soundboardVolume_) < 0.0001) return;
  soundboardVolume_ = volume;
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

QString ZarnQtQuickOperatorState::soundboardClipPath(int index) const { return soundboardController_.clipPath(index); }

// ---- Loading the carts ----

// While the program starts, the first start's copies of the built-in carts
// (twenty files written and synced) would contend with the start for the
// disk and hold it up: they are loaded once the start is released.
void ZarnQtQuickOperatorState::refreshSoundboardClips() {
  // The carts are loaded once, and the pending flag keeps a second call from queueing the same
  // load while the first still runs.
  if (shuttingDown_.load() || soundboardRefreshPending_ || soundboardController_.initialized()) return;
  // Returns before the pending flag is set, so a call made after the hold is lifted can still
  // start the load.
  if (queuedMediaDecodingHeld()) return;
  soundboardRefreshPending_ = true;
  // One flag serves both the queue and the collecting job, which polls it through the small lambda
  // below.
  auto cancel = std::make_shared<std::atomic_bool>(false);
  const QString folder = zarn::qtquick::soundboardFolder();
  const QString setsFile = soundboardSetsFilePath();
  runMediaCheck(
      [folder, setsFile, cancel] {
        // Runs on the background lane, so it works on copies of the two paths and touches no
        // member. The results reach the controller only in the completion.
        const DefaultCartSource carts =
            collectDefaultCarts(folder, setsFile, &materializeBuiltinCart, [cancel] { return cancel->load(); });
        return QVariantMap{{QStringLiteral("clips"), carts.names},
                           {QStringLiteral("paths"), carts.paths},
                           {QStringLiteral("savedSets"), carts.savedSets}};
      },
      [this](const QVariantMap& result) {
        // Cleared first, whatever the outcome, so a failed or cancelled load can be tried again by
        // a later call.
        soundboardRefreshPending_ = false;
        if (result.contains(QStringLiteral("error"))) {
          status_ = result.value(QStringLiteral("error")).toString();
          emit changed();
          return;
        }
        if (!result.contains(QStringLiteral("clips"))) return;  // cancelled: the next call loads again
        soundboardController_.applyLoadedCarts(result.value(QStringLiteral("clips")).toStringList(),
                                               result.value(QStringLiteral("paths")).toStringList(),
                                               result.value(QStringLiteral("savedSets")).toByteArray(),
                                               &materializeBuiltinCart);
        refreshDiagnosticsRows();
      },
      ZarnMediaWorkQueue::Background, cancel);
}

// ---- Saving ----

bool ZarnQtQuickOperatorState::saveSoundboardSet(const QString& name) {
  // False means that no write was queued. True means only that one was queued; whether it reached
  // the disk is told later by soundboardSaveFinished.
  const std::optional<QByteArray> bytes = soundboardController_.prepareSave(name, &serializeWithBuiltins);
  if (!bytes) return false;
  const QString path = soundboardSetsFilePath();
  // The job owns its copy of the bytes, so edits made during the write do not change what is
  // written. The completion finds them through the dirty test and saves again.
  runMediaCheck([path, bytes = *bytes] { return writeCartSetsFile(path, bytes); },
                [this](const QVariantMap& result) {
                  const bool ok = result.value(QStringLiteral("ok")).toBool();
                  // Runs before the notice below, which is appended to the status text as it
                  // stands after this call.
                  soundboardController_.saveFinished(ok, result.value(QStringLiteral("error")).toString());
                  const QString aside = result.value(QStringLiteral("movedAside")).toString();
                  if (ok && !aside.isEmpty()) {
                    status_ = tr("%1. The unreadable cart sets file was kept as %2").arg(status_, aside);
                    emit changed();
                  }
                  emit soundboardSaveFinished(ok);
                  // Only automatic saves follow up. If a cart is moved while a write runs, the set
                  // is still dirty when that write succeeds, so it is saved once more under the
                  // latest pending name. A failed write clears the request, or an unwritable file
                  // would be retried without end.
                  if (!soundboardSaveRequested_) return;
                  if (ok && soundboardController_.dirty()) saveSoundboardSet(soundboardPendingSaveName_);
                  else soundboardSaveRequested_ = false;
                },
                ZarnMediaWorkQueue::Background);
  return true;
}

// The first name that is not empty wins: the requested one without outer blanks, then the current
// set's, then "Carts". A request of three blanks while the set "Friday" is selected gives
// "Friday".
QString ZarnQtQuickOperatorState::soundboardAutomaticSaveName(const QString& requested) const {
  const QString trimmed = requested.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  const QString current = soundboardController_.currentSetName();
  return current.isEmpty() ? QStringLiteral("Carts") : current;
}

// The name and the flag are set before the attempt and stay set if it is refused, so the
// completion of a write already under way can pick the request up.
void ZarnQtQuickOperatorState::saveSoundboardAutomatically(const QString& name) {
  soundboardPendingSaveName_ = name;
  soundboardSaveRequested_ = true;
  saveSoundboardSet(name);
}

// ---- Editing ----

void ZarnQtQuickOperatorState::selectSoundboardSet(int index) {
  // An empty name means that there is nothing to save after the selection. This save does not
  // raise the automatic flag, so by itself it asks for no follow-up.
  const QString name = soundboardController_.selectSet(index);
  if (!name.isEmpty()) saveSoundboardSet(name);
}

void ZarnQtQuickOperatorState::createSoundboardSet() { soundboardController_.createSet(); }
void ZarnQtQuickOperatorState::discardSoundboardChanges() { soundboardController_.discardChanges(); }

// Changes only the controller, as deleteSoundboardClip does. Neither starts a save here, unlike
// moveSoundboardClip and updateCartProperties.
void ZarnQtQuickOperatorState::editSoundboardClip(int index, const QString& name, const QString& fileUrl) {
  soundboardController_.editClip(index, name, fileUrl);
}

void ZarnQtQuickOperatorState::deleteSoundboardClip(int index) { soundboardController_.deleteClip(index); }

void ZarnQtQuickOperatorState::moveSoundboardClip(int from, int to) {
  const int count = static_cast<int>(soundboardController_.clips().size());
  // Both positions must name existing clips. Dropping a cart on its own place returns here, so it
  // costs no write.
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  soundboardController_.moveClip(from, to);
  saveSoundboardAutomatically(soundboardAutomaticSaveName(QString()));
}

bool ZarnQtQuickOperatorState::dropSoundboardCart(const QVariantMap& source, const QVariantMap& target, bool after,
                                                  const QString& operation) {
  if (!soundboardController_.dropCart(source, target, after, operation)) return false;
  // With a negative set index no set is selected to save under, so the drop counts as done but is
  // not written.
  if (soundboardController_.setIndex() >= 0) saveSoundboardAutomatically(soundboardController_.currentSetName());
  return true;
}

bool ZarnQtQuickOperatorState::cartCopyModifierHeld() const {
  // Asks the platform for the keys held now. The cached keyboardModifiers follows received events
  // and can be out of date during a native drag.
  return (QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

bool ZarnQtQuickOperatorState::updateCartProperties(int index, const QString& name, const QString& source,
                                                    const QString& setName) {
  if (!soundboardController_.editCart(index, name, source)) return false;
  // An accepted edit that leaves nothing unsaved is still a success, but needs no write.
  if (!soundboardController_.dirty()) return true;
  saveSoundboardAutomatically(soundboardAutomaticSaveName(setName));
  return true;
}

// Accepts URLs and plain strings, and returns how many carts were added, 0 if none were.
int ZarnQtQuickOperatorState::importSoundboardFiles(const QVariantList& urls, const QString& setName) {
  QList<QUrl> list;
  list.reserve(urls.size());
  for (const QVariant& url : urls)
    list.append(url.userType() == QMetaType::QUrl ? url.toUrl() : QUrl(url.toString(), QUrl::TolerantMode));
  const int added = soundboardController_.importFiles(list);
  if (added <= 0) return 0;
  const QString saveName = soundboardAutomaticSaveName(setName);
  // Must come before the lookups: it records the pending save name, which finishYouTubeTitleLookup
  // compares with setName when no set is selected.
  saveSoundboardAutomatically(saveName);
  const QStringList clips = soundboardController_.clips();
  // New carts are taken to be the last ones in the list. With 5 clips after adding 2, the loop
  // visits 3 and 4. Only video links need a title.
  for (int n = static_cast<int>(clips.size()) - added; n < clips.size(); ++n)
    if (soundboardController_.clipIsYouTube(n))
      lookupYouTubeTitle(soundboardController_.clipPath(n), clips.at(n), saveName);
  return added;
}

// ---- Playback ----

void ZarnQtQuickOperatorState::loadSoundboardClip(const ZarnSoundboardController::PlayRequest& request) {
  // Without the load flag there is no file to read, so no job is queued.
  if (!request.load) return;
  const QString path = request.path;
  const QUrl url = request.url;
  const auto cancel = request.cancel;
  // The file is read off the calling thread and within the cart limit. The path, URL and cancel
  // flag go back with the result, so the controller can relate it to the request.
  runMediaCheck([path, cancel] { return readBoundedMediaFile(path, ZarnSoundboardController::kMaxCartBytes, cancel); },
                [this, path, url, cancel](const QVariantMap& result) {
                  soundboardController_.completeLoad(path, url, cancel, result);
                },
                ZarnMediaWorkQueue::Playback, cancel);
}

void ZarnQtQuickOperatorState::playSoundboardClip(int index) {
  // A video cart about to start needs the audience window, so it is opened first. One that is
  // already active does not open it.
  if (soundboardController_.clipIsYouTube(index) && !soundboardController_.clipActive(index) && !audienceVisible_)
    showAudience();
  loadSoundboardClip(soundboardController_.playRequest(index));
}

// Works as a toggle: a second press stops the sounding horn. Unlike playGoalHorn it does not ask
// whether horns may play during performances.
void ZarnQtQuickOperatorState::playGoalBuzzer() {
  if (goalBuzzerActive()) {
    soundboardController_.stop();
    return;
  }
  const QString horn = nhl_ != nullptr ? nhl_->hornPathForTeam() : QString();
  const QFileInfo info(horn);
  // No team horn, a folder or an unreadable file ends the call quietly, before the controller
  // hears of a request.
  if (horn.isEmpty() || !info.isFile() || !info.isReadable()) return;
  loadSoundboardClip(soundboardController_.goalHornRequest(info.absoluteFilePath()));
}

void ZarnQtQuickOperatorState::playGoalHorn() {
  if (nhl_ == nullptr) return;
  // While a song plays, the horn sounds only if the setting allows it. The test comes before the
  // stop below, so a refused horn does not cut a running cart either.
  if (playbackStatus_ == QLatin1String("playing") && !nhl_->playDuringPerformances()) return;
  // A goal cuts whatever cart plays; a cart that will not stop keeps the
  // soundboard and no horn plays over it.
  if (!soundboardController_.activeClip().isEmpty()) {
    soundboardController_.stop();
    if (!soundboardController_.activeClip().isEmpty()) {
      soundboardController_.stop();
      return;
    }
  }
  const QFileInfo info(nhl_->hornPathForTeam());
  if (info.filePath().isEmpty() || !info.isFile() || !info.isReadable()) return;
  loadSoundboardClip(soundboardController_.goalHornRequest(info.absoluteFilePath()));
}

void ZarnQtQuickOperatorState::stopSoundboard() { soundboardController_.stop(); }
void ZarnQtQuickOperatorState::finishSoundboardClip() { soundboardController_.finishClip(); }
void ZarnQtQuickOperatorState::reportSoundboardError(const QString& message) {
  soundboardController_.reportError(message);
}

// ---- Window, folders and pages ----

void ZarnQtQuickOperatorState::showSoundboardDialog() {
  // The carts may not be loaded yet if the start was held, so opening the window tries again. The
  // load runs in the background and the window does not wait for it.
  refreshSoundboardClips();
  soundboardController_.showDialog();
}

void ZarnQtQuickOperatorState::hideSoundboardDialog() { soundboardController_.hideDialog(); }

void ZarnQtQuickOperatorState::openSoundboardFolder() {
  const QString folder = zarn::qtquick::soundboardFolder();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  refreshSoundboardClips();
  status_ = QStringLiteral("Opened Zarn Carts media folder");
  emit changed();
}

void ZarnQtQuickOperatorState::revealCartMedia(int index) {
  const QString source = soundboardController_.clipPath(index);
  // Only an absolute path has a folder to open, so an empty slot or a video link ends here.
  if (source.isEmpty() || !QDir::isAbsolutePath(source)) return;
  // Opens the folder that holds the file, not the file itself: for /music/a.wav that is /music.
  const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath()));
  status_ = opened ? QStringLiteral("Opened cart media folder") : QStringLiteral("Could not open cart media folder");
  emit changed();
}

void ZarnQtQuickOperatorState::copyCartMediaPath(int index) {
  const QString source = soundboardController_.clipPath(index);
  // Unlike revealCartMedia this takes sources that are not file paths too, so a video link can be
  // copied.
  if (source.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(source);
  status_ = QStringLiteral("Copied cart media path");
  emit changed();
}

void ZarnQtQuickOperatorState::browseSoundboardCatalog() {
  QDesktopServices::openUrl(QUrl(QStringLiteral(ZARN_SOUND_CATALOG_URL)));
  status_ = QStringLiteral("Opened free sound catalog");
  emit changed();
}

// ---- Cart edit history ----

bool ZarnQtQuickOperatorState::restoreCartEdit(const SoundboardEditState& state) {
  // The controller gets a write step that runs at once on the calling thread, not through the
  // queue as in saveSoundboardSet, because its return value has to say whether the file now holds
  // the target state.
  const bool restored = soundboardController_.restoreEditState(state, [this](const SoundboardEditState& target) {
    // An index of -1 means that no set is selected; the file gets 0 in its place.
    const QByteArray bytes = serializeWithBuiltins(target.setNames, target.clipNames, target.clipPaths,
                                                   target.setIndex == -1 ? 0 : target.setIndex);
    // Empty bytes mean that serializing failed. They must not reach the writer, or they would
    // replace the saved sets with nothing.
    const QVariantMap written = bytes.isEmpty()
                                    ? QVariantMap{{QStringLiteral("error"), QStringLiteral("Could not serialize cart set")}}
                                    : writeCartSetsFile(soundboardSetsFilePath(), bytes);
    if (written.value(QStringLiteral("ok")).toBool()) return true;
    status_ = tr("Could not restore cart history: %1").arg(written.value(QStringLiteral("error")).toString());
    emit changed();
    return false;
  });
  if (!restored) emit changed();
  return restored;
}

// ---- Video titles ----

void ZarnQtQuickOperatorState::lookupYouTubeTitle(const QString& source, const QString& placeholder,
                                                  const QString& setName) {
  // Returns before anything is counted, so the counter rises only for requests really sent.
  if (youtubeTitleLookups_ >= kMaxTitleLookups) return;
  // When a soundboard data root is set, requests go out only if this variable has a value; unset
  // and empty both count as no.
  if (!soundboardDataRoot().isEmpty() && qEnvironmentVariableIsEmpty("ZARN_TEST_LIVE_YOUTUBE")) return;
  // Made on first use and a child of this object, so it is released with the other children in the
  // destructor.
  if (titleNetwork_ == nullptr) titleNetwork_ = new QNetworkAccessManager(this);
  QNetworkRequest request(youTubeTitleLookupUrl(source, youtubeTitleEndpoint_));
  // A stalled transfer is aborted after 5000 ms without progress. That also ends in finished, so
  // its place among the lookups is given back.
  request.setTransferTimeout(5000);
  // A redirect to another origin ends as a network error, which the finishing step drops.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  QNetworkReply* reply = titleNetwork_->get(request);
  ++youtubeTitleLookups_;
  // Remembers which edit the lookup belongs to. If the serial has changed when the reply arrives,
  // the title is dropped.
  const quint64 serial = soundboardController_.editSerial();
  connect(reply, &QNetworkReply::readyRead, reply, [reply] {
    // Nothing is read before the end, so the bytes available are all that has arrived. Aborting
    // still emits finished, so the counter stays right.
    if (reply->bytesAvailable() > kMaxTitleReplyBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, source, placeholder, setName, serial] {
    // Counted down before the result is judged, so dropped replies give their place back too. The
    // reply stays readable in the call below, because deleteLater acts only once control is back
    // in the event loop.
    --youtubeTitleLookups_;
    reply->deleteLater();
    finishYouTubeTitleLookup(reply, source, placeholder, setName, serial);
  });
}

void ZarnQtQuickOperatorState::finishYouTubeTitleLookup(QNetworkReply* reply, const QString& source,
                                                        const QString& placeholder, const QString& setName,
                                                        quint64 serial) {
  if (shuttingDown_.load() || reply->error() != QNetworkReply::NoError ||
      reply->bytesAvailable() > kMaxTitleReplyBytes || soundboardController_.editSerial() != serial)
    return;
  SessionTimelineEntry* entry = nullptr;
  // Searches from the newest entry back for the cart edit with the same serial. The pointer leads
  // into undoEntries_, so no entry may be added or removed before it is last used below.
  for (qsizetype n = undoEntries_.size() - 1; n >= 0 && entry == nullptr; --n)
    if (undoEntries_[n].cartEdit && undoEntries_[n].cartSerial == serial) entry = &undoEntries_[n];
  if (entry == nullptr) return;
  // With no set selected there is no current name, so the name of the pending automatic save
  // stands in. If it differs from setName, the title would land in another set and is dropped.
  const QString current = soundboardController_.setIndex() == -1 ? soundboardPendingSaveName_
                                                                 : soundboardController_.currentSetName();
  if (current != setName) return;
  const QJsonDocument document = QJsonDocument::fromJson(reply->read(kMaxTitleReplyBytes));
  const QString title = cleanYouTubeTitle(document.object().value(QStringLiteral("title")).toString());
  if (!soundboardController_.applyTitle(source, placeholder, title)) return;
  // The title joins the edit that added the cart instead of becoming a step of its own. Without
  // this, redoing that edit would bring the placeholder back.
  entry->cartEdit->after = soundboardController_.captureEditState();
  soundboardPendingSaveName_ = setName;
  soundboardSaveRequested_ = true;
  saveSoundboardSet(setName);
}

}  // namespace zarn::qtquick
