// What the video cart benchmark measures beside its reference: the cart
// view in a window, started once. Prints the milliseconds from `start` to
// `playing` and exits; 1 on failure.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

#include "audience/zarn_youtube_cart_view.h"

int main(int argc, char** argv) {
  registerYouTubeCartViewType();
  prepareYouTubeCartBrowser();
  QGuiApplication application(argc, argv);
  const QString videoId = application.arguments().value(1);
  QQmlApplicationEngine engine;
  engine.loadData(R"(import QtQuick
import QtQuick.Window
import ZarnQtQuick 1.0
Window {
    width: 640; height: 360; visible: true
    ZarnYouTubeCartView { objectName: "cart"; anchors.fill: parent }
})");
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  auto* cart = window ? window->findChild<ZarnYouTubeCartView*>(QStringLiteral("cart")) : nullptr;
  if (!cart) return 1;
  QElapsedTimer clock;
  QObject::connect(cart, &ZarnYouTubeCartView::playing, &application, &QCoreApplication::quit);
  QObject::connect(cart, &ZarnYouTubeCartView::failed, &application, [](const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    QCoreApplication::exit(1);
  });
  QTimer::singleShot(30000, &application, [] { QCoreApplication::exit(1); });
  // Started once the window has drawn its first frame, as the audience window would.
  QObject::connect(window, &QQuickWindow::frameSwapped, cart, [&] {
    clock.start();
    cart->start(videoId, 0.5);
  }, Qt::SingleShotConnection);
  if (application.exec() != 0) return 1;
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  return 0;
}
