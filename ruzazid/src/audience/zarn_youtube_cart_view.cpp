/*
 * Plays one video at a time in a browser item laid over the window, and turns what its page
 * reports into the view's signals. The view holds at most one player, which owns the browser, the
 * bridge and the start timer. start checks the window and the id, makes the player, sets its level
 * and opens it; page messages then come back through the bridge to receive and, from the event
 * loop, to handle. Reporting ended or failed closes nothing: the player lives until stop, the next
 * start or the view's destruction.
 */
#include "audience/zarn_youtube_cart_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtQml>

#include "audience/youtube_cart_page.h"

using namespace zarn::qtquick;

namespace {

const QUrl kBrowserDocument(QStringLiteral("qrc:/qt/qml/ZarnQtQuick/qml/YouTubeCartBrowser.qml"));

// The browser covers the whole audience window, above everything it shows.
constexpr double kBrowserLayer = 1000000.0;

QString translated(const char* text) { return QCoreApplication::translate("ZarnYouTubeCartView", text); }

}  // namespace

ZarnYouTubeCartPlayer::ZarnYouTubeCartPlayer(ZarnYouTubeCartView* view, QString videoId)
    : view_(view),
      bridge_([this](const QString& message) { receive(message); }),
      videoId_(std::move(videoId)) {
  startTimeout_.setSingleShot(true);
  startTimeout_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end up to a second early
  startTimeout_.setInterval(ZarnYouTubeCartView::kStartTimeoutMilliseconds);
  // The timer is not stopped when playback begins; it runs out and finds playing_ set.
  connect(&startTimeout_, &QTimer::timeout, this, [this] {
    if (!playing_ && view_) emit view_->failed(ZarnYouTubeCartView::timeoutText());
  });
}

ZarnYouTubeCartPlayer::~ZarnYouTubeCartPlayer() {
  // The browser goes first, with its channel, while the bridge it names still exists.
  delete browser_.data();
}

QString ZarnYouTubeCartPlayer::channelScript() const {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // With an empty script the page has no zarnCartPost, and the check in the post expression turns
  // its posts into no-ops.
  if (!library.open(QIODevice::ReadOnly)) return QString();
  return youTubeCartChannelScript(QString::fromUtf8(library.readAll()));
}

bool ZarnYouTubeCartPlayer::open(QQuickWindow* window, QQmlEngine* engine) {
  window_ = window;
  if (!window || !engine) return false;
  QQmlComponent component(engine, kBrowserDocument);
  // cartPlayer is handed over during creation, so the document's completion handlers already find
  // it set.
  QObject* created = component.createWithInitialProperties({{QStringLiteral("cartPlayer"),
                                                             QVariant::fromValue<QObject*>(this)}});
  auto* browser = qobject_cast<QQuickItem*>(created);
  // Covers both a failed creation, where created is null, and a document whose root is not an
  // item, which must be deleted here because browser_ does not hold it yet.
  if (!browser) {
    if (!component.errors().isEmpty()) qWarning().noquote() << component.errorString();
    delete created;
    return false;
  }
  // Keeps the QML garbage collector away from an item that the player's destructor deletes.
  QQmlEngine::setObjectOwnership(browser, QQmlEngine::CppOwnership);
  browser_ = browser;
  browser->setParentItem(window->contentItem());
  browser->setZ(kBrowserLayer);
  connect(window, &QWindow::widthChanged, this, &ZarnYouTubeCartPlayer::resize);
  connect(window, &QWindow::heightChanged, this, &ZarnYouTubeCartPlayer::resize);
  // Queued, so the window's size is read after the code that announced the screen change has
  // returned.
  connect(window, &QWindow::screenChanged, this, &ZarnYouTubeCartPlayer::resize, Qt::QueuedConnection);
  resize();
  // pageHtml_ must be set before the load: allowNavigation compares the page's data URL with it
  // and refuses that URL while it is empty.
  pageHtml_ = youTubeCartPageHtml(videoId_, volume_, QLatin1String(kYouTubeCartPostExpression));
  if (!QMetaObject::invokeMethod(browser, "loadHtml", Q_ARG(QString, pageHtml_), Q_ARG(QUrl, youTubeCartPageUrl())))
    return false;
  // The 20 seconds run from the load request to the first "playing" message, so they include
  // fetching the player.
  startTimeout_.start();
  return true;
}

void ZarnYouTubeCartPlayer::setPageVolume(int level) {
  // The level is kept even without a browser: start sets it before open, which writes it into the
  // page, and only later changes go by script.
  volume_ = level;
  if (browser_) QMetaObject::invokeMethod(browser_.data(), "runJavaScript", Q_ARG(QString, youTubeCartVolumeScript(level)));
}

bool ZarnYouTubeCartPlayer::allowNavigation(const QUrl& url, bool mainFrame) const {
  return mainFrame ? youTubeCartTopLevelNavigationAllowed(url, pageHtml_) : youTubeCartFrameNavigationAllowed(url);
}

void ZarnYouTubeCartPlayer::renderProcessEnded(int terminationStatus) {
  if (terminationStatus == 0) return;  // a normal end, as when the page is closed
  // Queued because a listener to failed may call stop, which deletes the browser that is still
  // making this call. If the player is destroyed first, the queued call is dropped.
  QMetaObject::invokeMethod(this, [this] {
    if (view_) emit view_->failed(ZarnYouTubeCartView::closedText());
  }, Qt::QueuedConnection);
}

// Only the page's own document may post: the channel answers only the main
// frame, and the main frame must still show the page under its origin.
void ZarnYouTubeCartPlayer::receive(const QString& message) {
  if (!browser_ || browser_->property("url").toUrl() != youTubeCartPageUrl()) return;
  // The message arrives inside a call on bridge_, a member of this player, so handling waits until
  // that call has returned and may then destroy the player.
  QMetaObject::invokeMethod(this, [this, message] { handle(message); }, Qt::QueuedConnection);
}

void ZarnYouTubeCartPlayer::handle(const QString& message) {
  if (!view_) return;
  const YouTubeCartMessage parsed = parseYouTubeCartMessage(message);
  switch (parsed.kind) {
    case YouTubeCartMessage::Kind::Playing:
      // Set before the signal, as a listener may call stop and destroy this player; no member is
      // touched after an emit here.
      playing_ = true;
      emit view_->playing();
      break;
    case YouTubeCartMessage::Kind::Ended:
      emit view_->ended();
      break;
    case YouTubeCartMessage::Kind::Blocked:
      emit view_->failed(ZarnYouTubeCartView::blockedText());
      break;
    case YouTubeCartMessage::Kind::Error:
      emit view_->failed(ZarnYouTubeCartView::errorText(parsed.errorCode));
      break;
    case YouTubeCartMessage::Kind::Ignored:
      break;
  }
}

// The browser is not anchored to the window, so its size follows only through the signals
// connected in open.
void ZarnYouTubeCartPlayer::resize() {
  if (!browser_ || !window_) return;
  browser_->setPosition(QPointF(0, 0));
  browser_->setSize(QSizeF(window_->width(), window_->height()));
}

ZarnYouTubeCartView::ZarnYouTubeCartView(QQuickItem* parent) : QQuickItem(parent) {}

ZarnYouTubeCartView::~ZarnYouTubeCartView() { player_.reset(); }

void ZarnYouTubeCartView::start(const QString& videoId, double volume) {
  // Any earlier playback ends first, even when the new one is then refused.
  player_.reset();
  QQuickWindow* host = window();
  if (!host || !host->isVisible() || width() < kSmallestSide || height() < kSmallestSide ||
      !isYouTubeCartVideoId(videoId)) {
    emit failed(refusalText());
    return;
  }
  player_ = std::make_unique<ZarnYouTubeCartPlayer>(this, videoId);
  setVolume(volume);
  if (!player_->open(host, qmlEngine(this))) emit failed(startFailureText());
}

void ZarnYouTubeCartView::stop() { player_.reset(); }

void ZarnYouTubeCartView::setVolume(double volume) {
  // With volume 0.8 the page gets 80, or 0 while muted.
  if (player_) player_->setPageVolume(youTubeCartVolumeLevel(volume, muted_));
}

QString ZarnYouTubeCartView::refusalText() { return translated("Open the Audience window to play this YouTube cart."); }

QString ZarnYouTubeCartView::startFailureText() {
  return translated("Could not start the YouTube player. Check your connection and the Qt WebEngine installation.");
}

QString ZarnYouTubeCartView::timeoutText() {
  return translated("YouTube took too long to start. Check your internet connection or try another video.");
}

QString ZarnYouTubeCartView::closedText() { return translated("The YouTube player closed unexpectedly."); }

QString ZarnYouTubeCartView::blockedText() { return translated("YouTube blocked playback. Try another video."); }

QString ZarnYouTubeCartView::errorText(int code) {
  return translated("YouTube could not play this video (error %1). Try a video that allows embedding.").arg(code);
}

void prepareYouTubeCartBrowser() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

void registerYouTubeCartViewType() {
  qmlRegisterType<ZarnYouTubeCartView>("ZarnQtQuick", 1, 0, "ZarnYouTubeCartView");
}
