// Program entry of Zarn Ruzazid, the operator's application.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>

#include "state/zarn_qt_quick_operator_state.h"

int main(int argc, char** argv) {
  // Whatever still plays through QMediaPlayer uses the FFmpeg backend.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  QGuiApplication::setOrganizationName(QStringLiteral("Zarn"));

  // Built on the GUI thread before the engine, so it outlives every binding.
  zarn::qtquick::ZarnQtQuickOperatorState operatorState;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &operatorState,
                   &zarn::qtquick::ZarnQtQuickOperatorState::prepareForShutdown);

  QQmlApplicationEngine engine;
  engine.rootContext()->setContextProperty(QStringLiteral("operatorState"), &operatorState);
  engine.load(QUrl(QStringLiteral("qrc:/ui/Main.qml")));
  if (engine.rootObjects().isEmpty()) {
    return 1;
  }
  return app.exec();
}
