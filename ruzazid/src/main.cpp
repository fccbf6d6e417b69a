// Program entry of Zarn Ruzazid, the operator's application.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  QGuiApplication::setOrganizationName(QStringLiteral("Zarn"));

  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/ui/Main.qml")));
  if (engine.rootObjects().isEmpty()) {
    return 1;
  }
  return app.exec();
}
