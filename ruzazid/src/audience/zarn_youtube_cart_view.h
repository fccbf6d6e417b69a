// The audience window's video cart view: plays one YouTube video in Qt
// WebEngine's embedded browser over the whole audience window and reports
// playing, ended and failed. The browser, its processes and its page exist
// only from `start` to `stop`, so nothing of WebEngine runs before the
// first cart plays.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <memory>

#include "audience/youtube_cart_bridge.h"

class QQmlEngine;
class QQuickWindow;
class ZarnYouTubeCartView;

// One playback: the browser item and its page, from `start` to `stop`.
class ZarnYouTubeCartPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* bridge READ bridge CONSTANT)
  Q_PROPERTY(QString channelScript READ channelScript CONSTANT)

 public:
  ZarnYouTubeCartPlayer(ZarnYouTubeCartView* view, QString videoId);
  ~ZarnYouTubeCartPlayer() override;

  // Creates the browser in the window and loads the page; false when the
  // browser could not be made.
  bool open(QQuickWindow* window, QQmlEngine* engine);
  void setPageVolume(int level);
  int pageVolume() const { return volume_; }
  bool hasPlayed() const { return playing_; }

  QObject* bridge() { return &bridge_; }
  QString channelScript() const;

  // Asked by the browser document.
  Q_INVOKABLE bool allowNavigation(const QUrl& url, bool mainFrame) const;
  Q_INVOKABLE void renderProcessEnded(int terminationStatus);

 private:
  void receive(const QString& message);
  void handle(const QString& message);
  void resize();

  QPointer<ZarnYouTubeCartView> view_;
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> browser_;
  ZarnYouTubeCartBridge bridge_;
  QTimer startTimeout_;
  QString videoId_;
  QString pageHtml_;
  int volume_ = 0;
  bool playing_ = false;
};

class ZarnYouTubeCartView : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(bool muted READ muted WRITE setMuted)

 public:
  static constexpr int kStartTimeoutMilliseconds = 20000;
  static constexpr double kSmallestSide = 200.0;

  explicit ZarnYouTubeCartView(QQuickItem* parent = nullptr);
  ~ZarnYouTubeCartView() override;

  bool muted() const { return muted_; }
  void setMuted(bool muted) { muted_ = muted; }

  Q_INVOKABLE void start(const QString& videoId, double volume);
  Q_INVOKABLE void stop();
  Q_INVOKABLE void setVolume(double volume);

  static QString refusalText();
  static QString startFailureText();
  static QString timeoutText();
  static QString closedText();
  static QString blockedText();
  static QString errorText(int code);

 signals:
  void playing();
  void ended();
  void failed(const QString& message);

 private:
  std::unique_ptr<ZarnYouTubeCartPlayer> player_;
  bool muted_ = false;
};

// Makes the view known to the interface documents as ZarnQtQuick 1.0.
void registerYouTubeCartViewType();

// Called before the application object exists: the browser draws through
// OpenGL contexts shared with the interface's windows. This is what
// QtWebEngineQuick::initialize() arranges, without linking WebEngine into
// the program, whose libraries would add tens of milliseconds to every
// start; they load with the first cart's browser document.
void prepareYouTubeCartBrowser();
