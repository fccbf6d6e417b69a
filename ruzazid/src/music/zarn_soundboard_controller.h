// The soundboard's state: the cart sets in memory, a working copy of the
// current set, the unsaved-changes state, the one cart that is loading or
// playing and that cart's media in memory. Files and background jobs are
// the operator state's work; this object prepares their data and applies
// their results. Lives on the interface thread; only the cancel flag of a
// load is shared with a worker.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "music/cart_sets_file.h"
#include "music/soundboard_edit_state.h"

namespace zarn::qtquick {

class ZarnSoundboardController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList clips READ clips NOTIFY changed)
  Q_PROPERTY(QStringList sets READ sets NOTIFY changed)
  Q_PROPERTY(int setIndex READ setIndex NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  Q_PROPERTY(QString activeClip READ activeClip NOTIFY changed)
  Q_PROPERTY(QString youtubeVideoId READ youtubeVideoId NOTIFY changed)
  Q_PROPERTY(bool youtubeSupported READ youtubeSupported CONSTANT)
  Q_PROPERTY(QUrl mediaUrl READ mediaUrl NOTIFY changed)
  Q_PROPERTY(QIODevice* mediaDevice READ mediaDevice NOTIFY changed)
  Q_PROPERTY(bool dialogVisible READ dialogVisible NOTIFY changed)
  Q_PROPERTY(bool initialized READ initialized NOTIFY changed)

 public:
  using EditState = SoundboardEditState;
  using CancelFlag = std::shared_ptr<std::atomic_bool>;
  // Writes a restored state to the sets file; false leaves memory alone.
  using StateWriter = std::function<bool(const EditState&)>;
  using Serializer = std::function<QByteArray(const QStringList& setNames, const QList<QStringList>& clipNames,
                                              const QList<QStringList>& clipPaths, int selected)>;

  struct PlayRequest {
    bool load = false;
    QString path;
    QUrl url;
    CancelFlag cancel;
  };

  static constexpr int kMaxCarts = 2048;
  static constexpr int kMaxImport = 256;
  static constexpr qint64 kMaxCartBytes = 268435456;

  explicit ZarnSoundboardController(QObject* parent = nullptr);
  ~ZarnSoundboardController() override;

  // How built-in resource paths become local files (the cache copy).
  void setResolver(CartResolver resolver) { resolver_ = std::move(resolver); }
  const CartResolver& resolver() const { return resolver_; }

  QStringList clips() const { return clips_; }
  QStringList paths() const { return paths_; }
  QStringList sets() const { return sets_; }
  int setIndex() const { return setIndex_; }
  bool dirty() const { return dirty_; }
  QString activeClip() const { return activeClip_; }
  QString youtubeVideoId() const { return youtubeVideoId_; }
  bool youtubeSupported() const { return true; }
  QUrl mediaUrl() const { return mediaUrl_; }
  QIODevice* mediaDevice() const;
  bool dialogVisible() const { return dialogVisible_; }
  bool initialized() const { return initialized_; }
  bool saving() const { return saving_; }
  quint64 editSerial() const { return editSerial_; }
  QString goalHornPath() const { return goalHornPath_; }
  // The current set's saved name; empty for a new set.
  QString currentSetName() const;
  bool loading() const { return static_cast<bool>(loadToken_); }

  Q_INVOKABLE QString clipPath(int index) const;
  Q_INVOKABLE bool clipActive(int index) const;
  Q_INVOKABLE bool clipIsYouTube(int index) const;
  Q_INVOKABLE void youtubePlaying();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void finishClip();
  Q_INVOKABLE void reportError(const QString& message);
  Q_INVOKABLE void showDialog();
  Q_INVOKABLE void hideDialog();
  Q_INVOKABLE QString selectSet(int index);
  Q_INVOKABLE void discardChanges();
  Q_INVOKABLE void createSet();
  Q_INVOKABLE bool canImportFiles(const QList<QUrl>& urls) const;
  Q_INVOKABLE int importFiles(const QList<QUrl>& urls);
  Q_INVOKABLE void editClip(int index, const QString& name, const QString& fileUrl);
  Q_INVOKABLE void moveClip(int from, int to);
  Q_INVOKABLE QVariantMap cartSnapshot(int index) const;
  Q_INVOKABLE void deleteClip(int index);

  // For the operator state.
  void applyLoadedCarts(const QStringList& names, const QStringList& sources, const QByteArray& savedSets,
                        const CartResolver& resolver);
  // editClip's operation: creates (index -1) or edits a cart.
  bool editCart(int index, const QString& name, const QString& fileUrl);
  bool dropCart(const QVariantMap& source, const QVariantMap& target, bool after, const QString& operation);
  // Step one of a save: the document to write, or nothing (status says why).
  std::optional<QByteArray> prepareSave(const QString& name, const Serializer& serializer);
  void saveFinished(bool ok, const QString& error);
  bool applyTitle(const QString& source, const QString& placeholder, const QString& title);

  EditState captureEditState() const;
  void recordEdit(const QString& description, const EditState& before);
  bool restoreEditState(const EditState& state, const StateWriter& writer);

  PlayRequest playRequest(int index);
  PlayRequest goalHornRequest(const QString& path);
  void completeLoad(const QString& path, const QUrl& url, const CancelFlag& cancel, const QVariantMap& result);
  bool clipActive(const QString& sourcePath) const;

 signals:
  void dialogOpenRequested();
  void editsChanged();
  void clipMoved(int destination, QString sourcePath);
  void editRecorded(QString description, zarn::qtquick::SoundboardEditState before,
                    zarn::qtquick::SoundboardEditState after);
  void historyRestored();
  void changed();
  void statusChanged(QString status);
  void soundboardError();
  void refreshRequested();

 private:
  void report(const QString& status) { emit statusChanged(status); }
  void releaseMedia();
  void cancelLoad();
  void clearPlayback();
  PlayRequest localRequest(const QString& name, const QString& path);
  // Set-list guard: false while a save of another set list is in flight.
  bool setListFree() const { return !saving_ || savingSets_ == sets_; }
  void stopIfActive(const QString& source);
  // The local file a source plays from (a built-in's cache copy, not made here).
  QString playablePath(const QString& source) const;
  void finishChange(const QString& description, const EditState& before);
  bool validCartSource(const QString& source) const;

  QString goalHornPath_;
  bool saving_ = false;
  quint64 revision_ = 0;
  quint64 savingRevision_ = 0;
  QStringList savingSets_;
  QList<QStringList> savingClipNames_;
  QList<QStringList> savingClipPaths_;
  int savingSetIndex_ = -1;
  int pendingSetIndex_ = -1;
  QStringList pendingSetClips_;
  QStringList pendingSetPaths_;
  quint64 editSerial_ = 0;
  QStringList sets_;
  QList<QStringList> setClipNames_;
  QList<QStringList> setClipPaths_;
  int setIndex_ = 0;
  bool dirty_ = false;
  bool initialized_ = false;
  QStringList clips_;
  QStringList paths_;
  QString activeClip_;
  QString youtubeVideoId_;
  QUrl mediaUrl_;
  QString loadedPath_;
  QByteArray mediaBytes_;
  QBuffer mediaBuffer_;
  CancelFlag loadToken_;
  bool dialogVisible_ = false;
  CartResolver resolver_;
};

}  // namespace zarn::qtquick
