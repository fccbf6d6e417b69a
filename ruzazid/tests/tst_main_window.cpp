// The operator window's document loads from the resources without a
// single QML warning.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtTest>

// Loads Main.qml through a real QQmlApplicationEngine, gathers the warnings the engine emits
// meanwhile, and passes only if none came and the single root object is a window with the expected
// title.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void loadsWithoutWarnings() {
    QStringList warnings;
    QQmlApplicationEngine engine;
    // Connected before load(), because the warnings come while the document loads and a later
    // connection would miss them.
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine,
                     [&warnings](const QList<QQmlError>& errors) {
                       for (const QQmlError& error : errors) warnings << error.toString();
                     });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/ZarnQtQuick/qml/Main.qml")));
    QCOMPARE(warnings, QStringList{});
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window != nullptr);
    QCOMPARE(window->title(), QStringLiteral("Zarn Ruzazid"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
