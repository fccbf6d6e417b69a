// The video cart reference: a bare Qt WebEngine view in a window, loading
// the cart's page from memory under the same origin, with no channel, no
// profile of its own and no checks. Prints the milliseconds from the load to
// the page's "playing" (read from the console) and exits; 1 on failure.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cstdio>

#include "audience/youtube_cart_page.h"

using namespace zarn::qtquick;

int main(int argc, char** argv) {
  QtWebEngineQuick::initialize();
  QGuiApplication application(argc, argv);
  const QString videoId = application.arguments().value(1);
  QQmlApplicationEngine engine;
  // The view is made when the clock starts, as the cart view makes its own.
  engine.loadData(R"(import QtQuick
import QtQuick.Window
import QtWebEngine
Window {
    id: window
    width: 640; height: 360; visible: true
    signal played()
    function open(html, base) {
        const view = viewComponent.createObject(window.contentItem)
        view.loadHtml(html, base)
    }
    Component {
        id: viewComponent
        WebEngineView {
            anchors.fill: parent
            settings.playbackRequiresUserGesture: false
            onJavaScriptConsoleMessage: (level, message) => { if (message === "zarn:playing") window.played() }
        }
    }
})");
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  QElapsedTimer clock;
  QObject::connect(window, SIGNAL(played()), &application, SLOT(quit()));
  QTimer::singleShot(30000, &application, [] { QCoreApplication::exit(1); });
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    clock.start();
    QMetaObject::invokeMethod(window, "open",
                              Q_ARG(QVariant, youTubeCartPageHtml(videoId, 50, QStringLiteral("console.log('zarn:'+message)"))),
                              Q_ARG(QVariant, QVariant::fromValue(youTubeCartPageUrl())));
  }, Qt::SingleShotConnection);
  if (application.exec() != 0) return 1;
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  return 0;
}
