// The start-up reference: a bare Qt Quick program that opens one window of
// the operator window's size and says "Ready" once its document has loaded.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nimport QtQuick.Window\nWindow { width: 1280; height: 800; visible: true }\n",
                  QUrl(QStringLiteral("qrc:/bare.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  std::fputs("Ready\n", stderr);
  std::fflush(stderr);
  return application.exec();
}
