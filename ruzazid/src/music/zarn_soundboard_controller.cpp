/*
 * Keeps a soundboard's named sets of carts and decides what may be edited, saved or played,
 * leaving the media reads and the writing of sets to its callers and their callbacks. Editing
 * works on clips_ and paths_, two parallel lists copied from the set at setIndex_, where -1 means
 * a new set that has no slot yet. A typical edit captures the state, raises revision_, changes
 * both lists and records the states before and after. A save runs from prepareSave to
 * saveFinished, a media load from localRequest to completeLoad, matched by loadToken_.
 * applyLoadedCarts has to come first, as there are no carts to edit until then.
 */
#include "music/zarn_soundboard_controller.h"

#include <QDir>
#include <QFileInfo>

#include "music/youtube_cart_link.h"

namespace zarn::qtquick {
namespace {

// The operation names dropCart accepts. They are compared exactly, so another spelling or case
// makes the drop fail.
const QString kMove = QStringLiteral("move");
const QString kReplace = QStringLiteral("replace");
const QString kDuplicate = QStringLiteral("duplicate");

bool readableRegularFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable();
}

}  // namespace

// materializeBuiltinCart serves as the resolver until setResolver replaces it.
ZarnSoundboardController::ZarnSoundboardController(QObject* parent)
    : QObject(parent), resolver_(&materializeBuiltinCart) {
  // The function-local static runs the registration once per process, however many controllers are
  // built. It lets editRecorded carry its states through queued connections.
  static const int registered = qRegisterMetaType<SoundboardEditState>();
  Q_UNUSED(registered);
}

// A worker may still hold the flag when this object goes. Shared ownership keeps the flag alive,
// and the true stored in it tells the worker to give up.
ZarnSoundboardController::~ZarnSoundboardController() { cancelLoad(); }

// loadedPath_ is set as soon as a load begins, so the open buffer is what shows that the bytes
// have arrived. The device stays owned by this object and is closed by releaseMedia, so callers
// must not delete it.
QIODevice* ZarnSoundboardController::mediaDevice() const {
  if (loadedPath_.isEmpty() || !mediaBuffer_.isOpen()) return nullptr;
  return const_cast<QBuffer*>(&mediaBuffer_);
}

QString ZarnSoundboardController::currentSetName() const {
  return setIndex_ >= 0 && setIndex_ < sets_.size() ? sets_.at(setIndex_) : QString();
}

// ---- Queries and window requests ----

QString ZarnSoundboardController::clipPath(int index) const {
  return index >= 0 && index < paths_.size() ? paths_.at(index) : QString();
}

// An index out of range becomes an empty path, which the overload answers with false.
bool ZarnSoundboardController::clipActive(int index) const { return clipActive(clipPath(index)); }

bool ZarnSoundboardController::clipIsYouTube(int index) const {
  return !youTubeVideoIdOfSource(clipPath(index)).isEmpty();
}

// Index -1 describes the set itself rather than a cart, and dropCart takes it as "append at the
// end". dropCart also compares a target map with a fresh snapshot, so a changed key or value type
// here makes maps built elsewhere stop matching.
QVariantMap ZarnSoundboardController::cartSnapshot(int index) const {
  if (!initialized_ || index < -1 || index >= clips_.size()) return {};
  const bool cart = index >= 0;
  return {{QStringLiteral("set"), setIndex_},
          {QStringLiteral("setName"), currentSetName()},
          {QStringLiteral("index"), index},
          {QStringLiteral("label"), cart ? clips_.at(index) : QString()},
          {QStringLiteral("path"), cart ? paths_.at(index) : QString()}};
}

void ZarnSoundboardController::showDialog() {
  emit refreshRequested();
  dialogVisible_ = true;
  report(QStringLiteral("Carts visible"));
  emit changed();
  emit dialogOpenRequested();
}

void ZarnSoundboardController::hideDialog() {
  dialogVisible_ = false;
  report(QStringLiteral("Carts hidden"));
  emit changed();
}

// ---- Loading ----

void ZarnSoundboardController::applyLoadedCarts(const QStringList& names, const QStringList& sources,
                                                 const QByteArray& savedSets, const CartResolver& resolver) {
  // A half-finished move between sets belongs to the lists about to be replaced, so it is dropped
  // first.
  pendingSetIndex_ = -1;
  pendingSetClips_.clear();
  pendingSetPaths_.clear();
  clips_ = names;
  paths_ = sources;
  initialized_ = true;
  // The default set is complete before the saved document is parsed, so an absent or invalid
  // document still leaves one usable set.
  sets_ = QStringList{QStringLiteral("Default")};
  setClipNames_ = {names};
  setClipPaths_ = {sources};
  setIndex_ = 0;
  if (!savedSets.isEmpty()) {
    const CartSetsDocument document = parseCartSets(savedSets, resolver);
    if (document.valid) {
      sets_ = document.setNames;
      setClipNames_ = document.clipNames;
      setClipPaths_ = document.clipPaths;
      setIndex_ = document.selected;
      // The working copy must follow the selected set, or the next save would write the default
      // carts into it.
      clips_ = setClipNames_.at(setIndex_);
      paths_ = setClipPaths_.at(setIndex_);
    } else {
      report(QStringLiteral("Saved cart sets could not be read. Default sounds loaded."));
    }
  }
  // Playback survives a reload if a cart with the same name is in the current set; the name
  // decides here, not the source.
  if (!activeClip_.isEmpty() && !clips_.contains(activeClip_)) {
    activeClip_.clear();
    cancelLoad();
    releaseMedia();
  }
  emit changed();
}

// ---- Playback ----

void ZarnSoundboardController::releaseMedia() {
  // activeClip_ is left alone, because localRequest names the new cart before it calls this.
  mediaUrl_.clear();
  youtubeVideoId_.clear();
  loadedPath_.clear();
  // QBuffer ignores setData while it is open, so it has to be closed first or the old bytes would
  // stay.
  mediaBuffer_.close();
  mediaBuffer_.setData(QByteArray());
  mediaBytes_.clear();
}

// Storing true tells the worker to stop. Dropping the token makes completeLoad turn away a result
// that arrives anyway.
void ZarnSoundboardController::cancelLoad() {
  if (loadToken_) loadToken_->store(true);
  loadToken_.reset();
}

void ZarnSoundboardController::clearPlayback() {
  activeClip_.clear();
  releaseMedia();
}

QString ZarnSoundboardController::playablePath(const QString& source) const {
  if (!isBuiltinCartSource(source)) return source;
  const QString folder = builtinCartCacheFolder();
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QFileInfo(source).fileName());
}

// A YouTube cart is active from the moment it is requested, as youtubeVideoId_ is set then. A file
// cart becomes active when completeLoad sets mediaUrl_, so one that is still loading counts as
// inactive.
bool ZarnSoundboardController::clipActive(const QString& sourcePath) const {
  if (sourcePath.isEmpty()) return false;
  if (youtubeVideoId_.isEmpty()) {
    const QString local = playablePath(sourcePath);
    return !mediaUrl_.isEmpty() && !local.isEmpty() && mediaUrl_ == QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath());
  }
  return youTubeVideoIdOfSource(sourcePath) == youtubeVideoId_;
}

// The caller has work to do just when load is true in the answer. A YouTube cart is started
// through youtubeVideoId_ and changed(), so it returns an empty request, as do failures and a
// second press that stops the cart.
ZarnSoundboardController::PlayRequest ZarnSoundboardController::playRequest(int index) {
  if (index < 0 || index >= clips_.size()) return {};
  const QString name = clips_.at(index);
  const QString source = paths_.at(index);
  if (source.isEmpty()) {
    report(QStringLiteral("Carts audio is unavailable: %1").arg(name));
    emit changed();
    return {};
  }
  const QString videoId = youTubeVideoIdOfSource(source);
  if (videoId.isEmpty()) return localRequest(name, source);
  if (clipActive(source)) {
    stop();
    return {};
  }
  // Without this, a file load still under way could finish later and put its media beside the
  // video.
  cancelLoad();
  releaseMedia();
  activeClip_ = name;
  // Set after releaseMedia, which clears this field.
  youtubeVideoId_ = videoId;
  report(tr("Loading YouTube cart: %1").arg(name));
  emit changed();
  return {};
}

ZarnSoundboardController::PlayRequest ZarnSoundboardController::goalHornRequest(const QString& path) {
  if (path.isEmpty()) return {};
  // Remembered so that restoreEditState can let the horn play on although it is in no cart list.
  goalHornPath_ = path;
  return localRequest(tr("Goal Horn"), path);
}

ZarnSoundboardController::PlayRequest ZarnSoundboardController::localRequest(const QString& name,
                                                                             const QString& source) {
  QString path = source;
  if (isBuiltinCartSource(source)) {
    // Built-ins play from their cache copy, made now when it was not before.
    path = resolver_ ? resolver_(source) : QString();
    // Returning before releaseMedia leaves whatever is playing now untouched.
    if (path.isEmpty()) {
      report(QStringLiteral("Carts audio is unavailable: %1").arg(name));
      emit changed();
      return {};
    }
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QUrl url = QUrl::fromLocalFile(absolute);
  // Asking again for loaded media stops it. During a load mediaUrl_ is still empty, so a second
  // press does not stop but cancels that load and starts a new one.
  if (mediaUrl_ == url && !loadedPath_.isEmpty() && mediaBuffer_.isOpen()) {
    stop();
    return {};
  }
  activeClip_ = name;
  releaseMedia();
  cancelLoad();
  // Each load gets its own flag, since completeLoad tells loads apart by the flag's identity.
  loadToken_ = std::make_shared<std::atomic_bool>(false);
  // Assigned after releaseMedia, which would empty it. restoreEditState relies on it to recognise
  // a cart that is still loading.
  loadedPath_ = absolute;
  report(QStringLiteral("Loading cart: %1").arg(activeClip_));
  emit changed();
  return {true, absolute, url, loadToken_};
}

void ZarnSoundboardController::completeLoad(const QString& path, const QUrl& url, const CancelFlag& cancel,
                                            const QVariantMap& result) {
  // The pointers are compared, not the values. If cart A is requested and then cart B, loadToken_
  // belongs to B, so A's late result ends here and B's load goes on.
  if (!cancel || cancel != loadToken_) return;
  loadToken_.reset();
  if (result.value(QStringLiteral("ok")).toBool()) {
    loadedPath_ = path;
    mediaBytes_ = result.value(QStringLiteral("bytes")).toByteArray();
    mediaBuffer_.close();
    mediaBuffer_.setData(mediaBytes_);
    mediaBuffer_.open(QIODevice::ReadOnly);
    // The URL is set once the buffer is open, so listeners to changed() find a device that can be
    // read.
    mediaUrl_ = url;
    report(QStringLiteral("Playing cart: %1").arg(activeClip_));
    emit changed();
    return;
  }
  QString reason = result.value(QStringLiteral("reason")).toString();
  if (reason.isEmpty()) reason = QStringLiteral("read");
  reportError(QStringLiteral("Could not load cart media without disk streaming: %1").arg(reason));
}

// The load is cancelled as well as the playback, so a pending result cannot start the cart after
// the stop.
void ZarnSoundboardController::stop() {
  cancelLoad();
  clearPlayback();
  report(QStringLiteral("Carts stopped"));
  emit changed();
}

void ZarnSoundboardController::finishClip() {
  clearPlayback();
  report(QStringLiteral("Carts ready"));
  emit changed();
}

void ZarnSoundboardController::reportError(const QString& message) {
  emit soundboardError();
  // Copied because clearPlayback empties activeClip_. The name is used when the message is blank.
  const QString name = activeClip_;
  clearPlayback();
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty())
    report(QStringLiteral("Could not play cart media%1").arg(name.isEmpty() ? QString() : QStringLiteral(": ") + name));
  else
    report(QStringLiteral("Carts error: %1").arg(trimmed));
  emit changed();
}

void ZarnSoundboardController::youtubePlaying() {
  // A playing notice that arrives after a stop or after a switch to a file is ignored.
  if (youtubeVideoId_.isEmpty()) return;
  report(tr("Playing cart: %1").arg(activeClip_));
  emit changed();
}

// ---- Editing ----

void ZarnSoundboardController::stopIfActive(const QString& source) {
  if (clipActive(source)) stop();
}

// Callers capture before and change the lists first, because recordEdit takes the current lists as
// the state after the edit.
void ZarnSoundboardController::finishChange(const QString& description, const EditState& before) {
  dirty_ = true;
  recordEdit(description, before);
  emit changed();
  emit editsChanged();
}

// Refused while there are unsaved edits, as emptying the working lists would lose them. sets_ does
// not grow here; the new set gets its slot when saveFinished succeeds.
void ZarnSoundboardController::createSet() {
  if (!initialized_ || dirty_ || saving_) return;
  stop();
  const EditState before = captureEditState();
  ++revision_;
  setIndex_ = -1;
  clips_.clear();
  paths_.clear();
  finishChange(tr("Start cart set"), before);
}

// Returns the chosen set's name, or an empty string when refused. Switching is not an edit, so it
// leaves dirty_, revision_ and the history as they are.
QString ZarnSoundboardController::selectSet(int index) {
  if (saving_ || dirty_ || index < 0 || index >= sets_.size()) return {};
  stop();
  setIndex_ = index;
  clips_ = setClipNames_.at(index);
  paths_ = setClipPaths_.at(index);
  emit changed();
  return sets_.at(index);
}

void ZarnSoundboardController::discardChanges() {
  if (!initialized_ || saving_ || !dirty_) return;
  // Taken before the reset so that the history can bring back the discarded carts, including a
  // pending move from another set.
  const EditState before = captureEditState();
  stop();
  dirty_ = false;
  pendingSetIndex_ = -1;
  pendingSetClips_.clear();
  pendingSetPaths_.clear();
  // A new set has no saved version to return to, so the first set is shown instead.
  if (setIndex_ == -1) setIndex_ = 0;
  if (setIndex_ < sets_.size()) {
    clips_ = setClipNames_.at(setIndex_);
    paths_ = setClipPaths_.at(setIndex_);
  } else {
    clips_.clear();
    paths_.clear();
  }
  recordEdit(tr("Discard cart changes"), before);
  emit changed();
}

void ZarnSoundboardController::deleteClip(int index) {
  // setListFree allows edits during a save that keeps the set names. The raised revision_ then
  // tells saveFinished that newer changes exist.
  if (!initialized_ || !setListFree() || index < 0 || index >= clips_.size()) return;
  const EditState before = captureEditState();
  // Done before the removal, while the index still leads to this cart's source.
  stopIfActive(paths_.at(index));
  ++revision_;
  clips_.removeAt(index);
  paths_.removeAt(index);
  finishChange(tr("Delete cart"), before);
}

void ZarnSoundboardController::moveClip(int from, int to) {
  if (!initialized_ || !setListFree() || from < 0 || to < 0 || from >= clips_.size() || to >= clips_.size() ||
      from == to)
    return;
  const EditState before = captureEditState();
  ++revision_;
  // Both lists move together, since a cart is the pair at one index. Moving 0 to 2 turns A, B, C
  // into B, C, A, and clipMoved reports 2.
  clips_.move(from, to);
  paths_.move(from, to);
  finishChange(tr("Move cart"), before);
  emit clipMoved(to, paths_.at(to));
}

// Links are tested first, as they would fail the path checks. A file needs an absolute path, an
// accepted media name and to be readable now.
bool ZarnSoundboardController::validCartSource(const QString& source) const {
  if (!youTubeVideoIdOfSource(source).isEmpty()) return true;
  return QDir::isAbsolutePath(source) && isCartMediaPath(source) && readableRegularFile(source);
}

void ZarnSoundboardController::editClip(int index, const QString& name, const QString& fileUrl) {
  editCart(index, name, fileUrl);
}

// True means the cart now has the requested values, even if nothing had to change. Index -1
// creates a cart.
bool ZarnSoundboardController::editCart(int index, const QString& name, const QString& fileUrl) {
  if (!initialized_ || !setListFree() || index < -1 || index >= clips_.size()) return false;
  const bool creating = index == -1;
  if (creating && clips_.size() >= kMaxCarts) return false;
  const QString typed = fileUrl.trimmed();
  const QUrl url(typed, QUrl::TolerantMode);
  QString source;
  if (url.isLocalFile()) {
    source = url.toLocalFile();
  } else if (const QString id = parseYouTubeVideoId(url); !id.isEmpty()) {
    source = canonicalYouTubeSource(id);
  } else {
    // A plain path such as /music/a.wav has no file scheme, so it is not a local URL and is kept
    // as typed.
    source = typed;
  }
  // An unchanged source skips validation, so a cart whose file has gone missing can still be
  // renamed.
  const bool keepsSource = !creating && source == paths_.at(index);
  if (!keepsSource && !validCartSource(source)) {
    report(tr("Choose a readable audio or video file or enter a valid YouTube video link."));
    return false;
  }
  QString label = name.trimmed();
  // Only a new cart takes its name from the file: intro.v2.wav gives "intro.v2". Clearing the name
  // of an existing cart is refused below.
  if (label.isEmpty() && creating) label = QFileInfo(source).completeBaseName();
  if (label.isEmpty()) {
    report(QStringLiteral("Enter a button name."));
    emit changed();
    return false;
  }
  if (!creating && label == clips_.at(index) && keepsSource) return true;
  const EditState before = captureEditState();
  ++revision_;
  if (creating) {
    clips_.append(label);
    paths_.append(source);
  } else {
    // A rename alone stops the cart too, so activeClip_ does not go on showing the old label.
    stopIfActive(paths_.at(index));
    clips_[index] = label;
    paths_[index] = source;
  }
  finishChange(creating ? tr("Create cart") : tr("Edit cart properties"), before);
  return true;
}

// One unsuitable entry refuses the whole drop. The total counts as well: 2000 carts plus 49
// entries make 2049, above kMaxCarts.
bool ZarnSoundboardController::canImportFiles(const QList<QUrl>& urls) const {
  if (!initialized_ || !setListFree() || urls.isEmpty() || urls.size() > kMaxImport ||
      urls.size() + clips_.size() > kMaxCarts)
    return false;
  for (const QUrl& url : urls) {
    if (!parseYouTubeVideoId(url).isEmpty()) continue;
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || !info.isReadable() || info.size() < 1 || info.size() > kMaxCartBytes ||
        !isCartMediaPath(info.filePath()))
      return false;
  }
  return true;
}

int ZarnSoundboardController::importFiles(const QList<QUrl>& urls) {
  if (!canImportFiles(urls)) {
    report(tr("Drop a YouTube video link or readable local audio or video files up to 256 MB each."));
    emit changed();
    return 0;
  }
  // Captured once, so the whole drop is a single step in the history.
  const EditState before = captureEditState();
  ++revision_;
  for (const QUrl& url : urls) {
    const QString id = parseYouTubeVideoId(url);
    QString source, base;
    if (!id.isEmpty()) {
      source = canonicalYouTubeSource(id);
      base = tr("YouTube: %1").arg(id);
    } else {
      const QFileInfo info(url.toLocalFile());
      source = info.absoluteFilePath();
      base = info.completeBaseName().trimmed();
    }
    if (base.isEmpty()) base = tr("New cart");
    QString label = base;
    // Numbering starts at 2: with "horn" present the next is "horn (2)", then "horn (3)". Labels
    // added earlier in this loop count, so equal file names in one drop stay distinct.
    for (int n = 2; clips_.contains(label); ++n) label = QStringLiteral("%1 (%2)").arg(base).arg(n);
    clips_.append(label);
    paths_.append(source);
  }
  dirty_ = true;
  recordEdit(tr("Import carts"), before);
  report(QStringLiteral("Added %1 cart(s)").arg(urls.size()));
  emit changed();
  emit editsChanged();
  return static_cast<int>(urls.size());
}

// Both maps are snapshots taken earlier, so each is checked against the present lists before
// anything changes. A cart that was moved, renamed or removed meanwhile makes the drop fail.
bool ZarnSoundboardController::dropCart(const QVariantMap& source, const QVariantMap& target, bool after,
                                        const QString& operation) {
  if (!initialized_ || saving_ || source.isEmpty() || target.isEmpty() ||
      (operation != kMove && operation != kReplace && operation != kDuplicate))
    return false;
  const int sourceSet = source.value(QStringLiteral("set")).toInt();
  const int sourceIndex = source.value(QStringLiteral("index"), -1).toInt();
  const QString sourceSetName = source.value(QStringLiteral("setName")).toString();
  const QString label = source.value(QStringLiteral("label")).toString();
  const QString path = source.value(QStringLiteral("path")).toString();
  // A missing index becomes -2, for which cartSnapshot returns an empty map that cannot equal the
  // non-empty target.
  const int targetIndex = target.value(QStringLiteral("index"), -2).toInt();
  if (target != cartSnapshot(targetIndex) || sourceIndex < 0) return false;
  const bool sameSet = sourceSet == setIndex_;
  // A cart from another set needs a clean working copy. This also ensures that no earlier pending
  // move is overwritten below.
  if (!sameSet && (sourceSet < 0 || sourceSet >= sets_.size() || dirty_)) return false;
  // A new set has index -1 and an empty name, which matches what cartSnapshot stored for it.
  const QString setName = sourceSet >= 0 && sourceSet < sets_.size() ? sets_.at(sourceSet) : QString();
  if (sourceSetName != setName) return false;
  if (operation == kReplace && (targetIndex < 0 || (sameSet && targetIndex == sourceIndex))) return false;
  const QStringList& names = sameSet ? clips_ : setClipNames_.at(sourceSet);
  const QStringList& sources = sameSet ? paths_ : setClipPaths_.at(sourceSet);
  if (sourceIndex >= names.size() || names.at(sourceIndex) != label || sources.at(sourceIndex) != path) return false;

  // The insertion point before any removal: with four carts, dropping after index 2 gives 3, and a
  // drop on the set itself gives 4.
  int destination = targetIndex < 0 ? static_cast<int>(clips_.size()) : targetIndex + (after ? 1 : 0);
  if (operation == kMove && sameSet) {
    // Taking the cart out shifts later ones down by one. Moving index 0 after index 2 gives 3,
    // then 2, so A, B, C, D becomes B, C, A, D.
    if (sourceIndex < destination) --destination;
    if (destination == sourceIndex || !setListFree()) return false;
    const EditState before = captureEditState();
    ++revision_;
    clips_.move(sourceIndex, destination);
    paths_.move(sourceIndex, destination);
    finishChange(tr("Move cart"), before);
    emit clipMoved(destination, path);
    return true;
  }
  // Replacing does not lengthen the list, so it is allowed in a full set.
  if (operation != kReplace && clips_.size() >= kMaxCarts) return false;
  const EditState before = captureEditState();
  ++revision_;
  QString description;
  int announced = destination;
  if (operation == kReplace) {
    stopIfActive(paths_.at(targetIndex));
    clips_[targetIndex] = label;
    paths_[targetIndex] = path;
    description = tr("Replace cart");
    announced = targetIndex;
  } else {
    clips_.insert(destination, label);
    paths_.insert(destination, path);
    description = operation == kMove ? tr("Move cart between sets") : tr("Duplicate cart");
    if (operation == kMove) {
      // The removal is held aside and the source set's saved lists stay whole. Saving applies both
      // halves of the move together, and discarding drops both.
      pendingSetIndex_ = sourceSet;
      pendingSetClips_ = setClipNames_.at(sourceSet);
      pendingSetPaths_ = setClipPaths_.at(sourceSet);
      pendingSetClips_.removeAt(sourceIndex);
      pendingSetPaths_.removeAt(sourceIndex);
    }
  }
  finishChange(description, before);
  emit clipMoved(announced, path);
  return true;
}

// ---- Saving ----

std::optional<QByteArray> ZarnSoundboardController::prepareSave(const QString& name, const Serializer& serializer) {
  // Before the first load there are no sets to keep: a save now would
  // replace the saved ones.
  if (saving_ || !initialized_) return std::nullopt;
  const QString trimmed = name.trimmed();
  bool taken = false;
  // The current set is skipped, so it can be saved under its own name. For a new set the index is
  // -1 and every name is compared.
  for (int n = 0; n < sets_.size(); ++n)
    if (n != setIndex_ && sets_.at(n) == trimmed) taken = true;
  if (trimmed.isEmpty() || taken) {
    report(QStringLiteral("Enter a unique, non-empty set name."));
    emit changed();
    return std::nullopt;
  }
  // The result is assembled in copies, so a failure below leaves the sets and edits in memory
  // unchanged.
  QStringList names = sets_;
  QList<QStringList> clipNames = setClipNames_;
  QList<QStringList> clipPaths = setClipPaths_;
  if (pendingSetIndex_ >= 0 && pendingSetIndex_ < names.size()) {
    clipNames[pendingSetIndex_] = pendingSetClips_;
    clipPaths[pendingSetIndex_] = pendingSetPaths_;
  }
  int index = setIndex_;
  // A new set is appended: with three sets it gets index 3.
  if (index < 0 || index >= names.size()) {
    names.append(trimmed);
    clipNames.append(clips_);
    clipPaths.append(paths_);
    index = static_cast<int>(names.size()) - 1;
  } else {
    names[index] = trimmed;
    clipNames[index] = clips_;
    clipPaths[index] = paths_;
  }
  const QByteArray bytes = serializer ? serializer(names, clipNames, clipPaths, index) : QByteArray();
  // No bytes means failure, which covers a missing serializer too.
  if (bytes.isEmpty()) {
    report(QStringLiteral("Could not serialize cart set. Your edits are retained."));
    emit changed();
    return std::nullopt;
  }
  if (bytes.size() > kCartSetsFileLimit) {
    // A file over the reading limit would be lost at the next start.
    report(QStringLiteral("Could not save cart set: the cart sets would exceed 1 MiB and could not be read back. "
                          "Your edits are retained."));
    emit changed();
    return std::nullopt;
  }
  // Held until saveFinished, because sets_ must not show the new content before the write has
  // succeeded.
  savingSets_ = names;
  savingClipNames_ = clipNames;
  savingClipPaths_ = clipPaths;
  savingSetIndex_ = index;
  // Edits made during the save raise revision_ above this mark.
  savingRevision_ = revision_;
  saving_ = true;
  dirty_ = true;
  report(QStringLiteral("Saving cart set…"));
  emit changed();
  return bytes;
}

void ZarnSoundboardController::saveFinished(bool ok, const QString& error) {
  if (!saving_) return;
  const bool sameNames = savingSets_ == sets_;
  const bool wasNew = setIndex_ == -1;
  std::optional<EditState> before;
  // Only a new or renamed set adds a history step here, since cart edits were recorded when made.
  // The state is captured before sets_ is replaced.
  if (!sameNames && ok) before = captureEditState();
  saving_ = false;
  if (ok) {
    sets_ = savingSets_;
    setClipNames_ = savingClipNames_;
    setClipPaths_ = savingClipPaths_;
    pendingSetIndex_ = -1;
    pendingSetClips_.clear();
    pendingSetPaths_.clear();
    setIndex_ = savingSetIndex_;
    // If the save began at revision 7 and an edit raised it to 8, the set stays dirty. clips_ and
    // paths_ are not overwritten, so that edit is kept.
    dirty_ = revision_ != savingRevision_;
    if (before) recordEdit(wasNew ? tr("Save new cart set") : tr("Rename cart set"), *before);
    report(QStringLiteral("Carts set saved: %1").arg(currentSetName()));
  } else {
    // The working lists and any pending move remain, so the save can be tried again.
    dirty_ = true;
    report(QStringLiteral("Could not save cart set: %1").arg(error));
  }
  savingSets_.clear();
  savingClipNames_.clear();
  savingClipPaths_.clear();
  savingSetIndex_ = -1;
  emit changed();
}

// The cart must still have both the placeholder label and the source, so one that was renamed or
// replaced meanwhile keeps its label. The change needs saving but adds no history step.
bool ZarnSoundboardController::applyTitle(const QString& source, const QString& placeholder, const QString& title) {
  if (!setListFree() || title.isEmpty()) return false;
  int found = -1;
  for (int n = 0; n < clips_.size() && found < 0; ++n)
    if (clips_.at(n) == placeholder && paths_.at(n) == source) found = n;
  if (found < 0 || clips_.at(found) == title) return false;
  // activeClip_ stores the label itself and would otherwise keep the placeholder.
  if (clipActive(source) && !youtubeVideoId_.isEmpty() && activeClip_ == placeholder) activeClip_ = title;
  clips_[found] = title;
  ++revision_;
  dirty_ = true;
  emit changed();
  return true;
}

// ---- Edit history ----

ZarnSoundboardController::EditState ZarnSoundboardController::captureEditState() const {
  EditState state;
  state.setNames = sets_;
  state.clipNames = setClipNames_;
  state.clipPaths = setClipPaths_;
  state.setIndex = setIndex_;
  // The pending removal and the working lists are laid over the saved sets, so the state shows
  // what a save would store.
  if (pendingSetIndex_ >= 0 && pendingSetIndex_ < state.setNames.size()) {
    state.clipNames[pendingSetIndex_] = pendingSetClips_;
    state.clipPaths[pendingSetIndex_] = pendingSetPaths_;
  }
  // A new set has no slot in the lists, so its carts travel in separate fields.
  if (setIndex_ == -1) {
    state.newSetClips = clips_;
    state.newSetPaths = paths_;
  } else if (setIndex_ >= 0 && setIndex_ < state.setNames.size()) {
    state.clipNames[setIndex_] = clips_;
    state.clipPaths[setIndex_] = paths_;
  }
  return state;
}

// An edit that leaves the state equal adds no history step and does not raise editSerial_.
void ZarnSoundboardController::recordEdit(const QString& description, const EditState& before) {
  EditState after = captureEditState();
  if (after == before) return;
  ++editSerial_;
  emit editRecorded(description, before, after);
}

bool ZarnSoundboardController::restoreEditState(const EditState& state, const StateWriter& writer) {
  if (!initialized_) return false;
  if (saving_) {
    report(tr("Wait for the current cart save before using history."));
    return false;
  }
  // These checks keep the .at(setIndex_) calls below within range; -1 is allowed for a new set.
  const bool shapeOk = state.clipNames.size() == state.setNames.size() &&
                       state.clipPaths.size() == state.setNames.size() && state.setIndex >= -1 &&
                       state.setIndex < state.setNames.size();
  // The state is written before memory changes, so a failed write leaves the two in agreement.
  if (!shapeOk || !writer || !writer(state)) return false;
  ++revision_;
  ++editSerial_;
  pendingSetIndex_ = -1;
  pendingSetClips_.clear();
  pendingSetPaths_.clear();
  sets_ = state.setNames;
  setClipNames_ = state.clipNames;
  setClipPaths_ = state.clipPaths;
  setIndex_ = state.setIndex;
  if (setIndex_ == -1) {
    clips_ = state.newSetClips;
    paths_ = state.newSetPaths;
  } else {
    clips_ = setClipNames_.at(setIndex_);
    paths_ = setClipPaths_.at(setIndex_);
  }
  // The restored sets were just written, so only a new set without a slot still needs saving.
  dirty_ = setIndex_ == -1;
  if (!activeClip_.isEmpty()) {
    bool keep = false;
    if (youtubeVideoId_.isEmpty()) {
      // loadedPath_ is compared instead of mediaUrl_, so a cart or horn that is still loading is
      // kept as well as one that plays.
      keep = !goalHornPath_.isEmpty() && QFileInfo(goalHornPath_).absoluteFilePath() == loadedPath_;
      for (const QString& source : paths_)
        if (!keep && QFileInfo(playablePath(source)).absoluteFilePath() == loadedPath_) keep = true;
    } else {
      for (const QString& source : paths_)
        if (!keep && clipActive(source)) keep = true;
    }
    if (!keep) stop();
  }
  emit historyRestored();
  emit changed();
  return true;
}

}  // namespace zarn::qtquick
