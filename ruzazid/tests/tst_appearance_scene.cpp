// A small Qt Quick scene bound to the operator state's palette, rendered
// and read back pixel by pixel with Pillow: the canvas in light, dark and
// system modes and after a classic skin import, and a preset's
// eight-digit colour drawn with its opacity over the canvas.
#include <QDir>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "appearance/theme_colors.h"
#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

const QByteArray kScene =
    "import QtQuick\n"
    "Rectangle {\n"
    "  width: 40; height: 20\n"
    "  color: operatorState.canvasColor\n"
    "  property var definition: operatorState.themeDefinitionFor(operatorState.themeBasePreset)\n"
    "  Rectangle { x: 20; width: 20; height: 20; color: definition.skin.accentSubtle }\n"
    "}\n";

// Pillow's view of two pixels of the PNG: the canvas and the tinted half.
const char* kReadPixels =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1]).convert('RGB')\n"
    "print('%02X%02X%02X %02X%02X%02X' % (im.getpixel((5, 10)) + im.getpixel((30, 10))))\n";

}  // namespace

class AppearanceSceneTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir folder_;
  std::unique_ptr<OperatorStateProbe> state_;
  std::unique_ptr<QQuickView> view_;
  QString pillow_;

  // "#RRGGBB" of the canvas pixel and of the tinted pixel, as Pillow reads
  // them from the rendered frame.
  QStringList renderedPixels() {
    QCoreApplication::processEvents();
    const QImage frame = view_->grabWindow();
    if (frame.isNull()) return {};
    const QString file = folder_.filePath(QStringLiteral("frame.png"));
    if (!frame.save(file)) return {};
    QProcess python;
    python.start(pillow_, {QStringLiteral("-c"), QString::fromLatin1(kReadPixels), file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
    QStringList pixels = QString::fromLatin1(python.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    for (QString& pixel : pixels) pixel.prepend(QLatin1Char('#'));
    return pixels;
  }

  static bool near(const QString& a, const QColor& b) {
    const QColor c(a);
    return qAbs(c.red() - b.red()) <= 2 && qAbs(c.green() - b.green()) <= 2 && qAbs(c.blue() - b.blue()) <= 2;
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Scene Test"));
    QVERIFY(folder_.isValid());
    QVERIFY(home_.prepare());
    // Pillow comes with Debian's python3-pil, for the system interpreter.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
      QProcess probe;
      probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import PIL")});
      if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
        pillow_ = candidate;
        break;
      }
    }
    state_ = std::make_unique<OperatorStateProbe>();
    view_ = std::make_unique<QQuickView>();
    view_->rootContext()->setContextProperty(QStringLiteral("operatorState"), state_.get());
    const QString scene = folder_.filePath(QStringLiteral("scene.qml"));
    QFile file(scene);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kScene);
    file.close();
    view_->setSource(QUrl::fromLocalFile(scene));
    QCOMPARE(view_->status(), QQuickView::Ready);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  void cleanupTestCase() {
    view_.reset();
    state_.reset();
  }

  void canvasFollowsTheMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("canvas");
    QTest::addRow("system") << "system" << "#101A23";
    QTest::addRow("light") << "light" << "#D4D5D7";
    QTest::addRow("dark") << "dark" << "#101A23";
  }
  void canvasFollowsTheMode() {
    if (pillow_.isEmpty()) QSKIP("Pillow is not installed");
    QFETCH(QString, mode);
    QFETCH(QString, canvas);
    state_->setSkinPreset(QStringLiteral("default"));
    state_->setAppearanceMode(mode);
    const QStringList pixels = renderedPixels();
    QCOMPARE(pixels.size(), 2);
    QCOMPARE(pixels.at(0), canvas);
    // accentSubtle #C7AC7D1F: the accent at 0x1F/255 over the canvas. Read
    // in the files' order by Qt, it would draw #1FC7AC at 0x7D instead.
    const QColor under(canvas);
    const double alpha = 0x1F / 255.0;
    const QColor expected(qRound(under.red() + (0xC7 - under.red()) * alpha),
                          qRound(under.green() + (0xAC - under.green()) * alpha),
                          qRound(under.blue() + (0x7D - under.blue()) * alpha));
    QVERIFY2(near(pixels.at(1), expected), qPrintable(pixels.at(1) + " vs " + expected.name()));
  }

  void importedSkinIsDrawn() {
    if (pillow_.isEmpty()) QSKIP("Pillow is not installed");
    state_->setAppearanceMode(QStringLiteral("system"));
    const QString skin = folder_.filePath(QStringLiteral("skin"));
    QDir().mkpath(skin);
    QFile pledit(skin + QStringLiteral("/pledit.txt"));
    QVERIFY(pledit.open(QIODevice::WriteOnly));
    pledit.write("[Text]\nNormalBG=#3A1F5C\n");
    pledit.close();
    state_->importClassicWinampSkin(QUrl::fromLocalFile(skin).toString());
    QCOMPARE(state_->property("skinPreset").toString(), QStringLiteral("custom"));
    const QStringList pixels = renderedPixels();
    QCOMPARE(pixels.size(), 2);
    QCOMPARE(pixels.at(0), QStringLiteral("#3A1F5C"));
  }
};

int main(int argc, char** argv) {
  // The software scene graph renders without a GPU, offscreen or under X.
  qputenv("QT_QUICK_BACKEND", "software");
  // Under xvfb-run the same scene is drawn in a real X window.
  const QByteArray platform = qgetenv("ZARN_TEST_QPA_PLATFORM");
  if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
  QGuiApplication application(argc, argv);
  AppearanceSceneTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_appearance_scene.moc"
