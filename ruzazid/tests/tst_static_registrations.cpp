// What the program registers before main: the statically linked Zarn.Lyrics
// module that documents import, the session vault window's document, the
// social platform list, and the music effect table that the operator state's
// setMusicEffect walks.
#include <QPluginLoader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QResource>
#include <QWindow>
#include <QtTest>

#include <limits>

#include "operator_state_probe.h"
#include "registrations/static_registrations.h"
#include "social/social_platforms.h"

using zarn::qtquick::ZarnQtQuickOperatorState;

// Checks that things registered by static objects are present in the linked program, and that the
// code using them finds them. Plugin and document are looked up first as raw registrations and
// then loaded through a QML engine, so a missing entry can be told from one that does not load.
// The social list and the effect table are tested through their public functions. initTestCase
// must run first: it calls keepStaticRegistrations and prepares the home before any operator state
// is built.
class StaticRegistrationsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    zarn::qtquick::keepStaticRegistrations();
    QVERIFY(home_.prepare());
  }

  // Looks the plugin up by class name, then reads the module's qmldir from the resources, then
  // compiles a document that imports it.
  void lyricsModuleIsLinkedIn() {
    QJsonObject metadata;
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
      if (plugin.metaData().value("className").toString() == QLatin1String("Zarn_LyricsPlugin")) {
        metadata = plugin.metaData();
      }
    }
    // If no plugin matched, metadata is empty and the test stops here, before first() is called on
    // an empty array.
    QCOMPARE(metadata.value("IID").toString(), QStringLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface"));
    QCOMPARE(metadata.value("uri").toArray().first().toString(), QStringLiteral("Zarn.Lyrics"));

    QFile qmldir(QStringLiteral(":/qt/qml/Zarn/Lyrics/qmldir"));
    QVERIFY(qmldir.open(QIODevice::ReadOnly));
    QVERIFY(qmldir.readAll().startsWith("module Zarn.Lyrics\n"));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zarn.Lyrics\nItem {}\n", QUrl(QStringLiteral("qrc:/probe.qml")));
    // An import that cannot be resolved shows up here as a component that is not ready, with the
    // reason in errorString().
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> item(component.create());
    QVERIFY(item);
  }

  void sessionVaultDocumentIsLinkedInCompressed() {
    QResource document(QStringLiteral(":/vault/SessionVault.qml"));
    QVERIFY(document.isValid());
    QVERIFY(document.compressionAlgorithm() != QResource::NoCompression);

    // The order of these locals matters: they are destroyed in reverse, so the window goes before
    // the vault object it refers to, and the engine goes last.
    QQmlEngine engine;
    QObject vault;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/vault/SessionVault.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Initial properties are set while the object is being created, in time for a document that
    // demands the vault from the start. A plain QObject is enough for it to load.
    std::unique_ptr<QObject> window(component.createWithInitialProperties({{"vault", QVariant::fromValue(&vault)}}));
    QVERIFY(qobject_cast<QWindow*>(window.get()));
    // The document refuses to load without the object it serves.
    std::unique_ptr<QObject> orphan(component.create());
    QVERIFY(!orphan);
  }

  void socialPlatforms() {
    using zarn::qtquick::isSocialPlatform;
    // The order of the list is part of the check, not just its members.
    QCOMPARE(zarn::qtquick::socialPlatforms(), QStringList({"Facebook", "Instagram", "Threads", "TikTok", "YouTube",
                                                            "Bluesky", "X", "LinkedIn"}));
    QVERIFY(isSocialPlatform(QStringLiteral("X")));
    // Names are compared exactly: another case or a trailing blank is refused.
    QVERIFY(!isSocialPlatform(QStringLiteral("x")));
    QVERIFY(!isSocialPlatform(QStringLiteral("Bluesky ")));
    QCOMPARE(zarn::qtquick::maximumSocialPostDestinations(), 16);
  }

  // An infinite or NaN delay becomes 320, which is neither of the bounds 40 and 2000 seen in the
  // next rows. Finite values outside the range move to the nearest bound. Each row starts from a
  // value other than the one stored in the end, so that exactly one change is signalled.
  void musicEffectAdmission_data() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("stored");
    QTest::addRow("delay infinite") << "echoDelayMilliseconds" << 1000.0 << inf << 320.0;
    QTest::addRow("delay not a number") << "echoDelayMilliseconds" << 1000.0 << nan << 320.0;
    QTest::addRow("delay below") << "echoDelayMilliseconds" << 320.0 << 10.0 << 40.0;
    QTest::addRow("delay above") << "echoDelayMilliseconds" << 320.0 << 5000.0 << 2000.0;
    QTest::addRow("rate below") << "chorusRateHz" << 0.8 << 0.01 << 0.05;
    QTest::addRow("mix above") << "echoMix" << 0.0 << 1.0 << 0.28;
    QTest::addRow("mix negative infinity") << "reverbMix" << 0.1 << -inf << 0.0;
    QTest::addRow("depth inside") << "chorusDepthMilliseconds" << 8.0 << 11.5 << 11.5;
  }

  void musicEffectAdmission() {
    QFETCH(QString, key);
    QFETCH(double, start);
    QFETCH(double, requested);
    QFETCH(double, stored);
    ZarnQtQuickOperatorState state;
    state.setMusicEffect(key, start);
    QCOMPARE(state.musicEffects().value(key).toDouble(), start);
    // The spy is attached after the starting value is set, so that the first call is not counted.
    QSignalSpy changes(&state, &ZarnQtQuickOperatorState::musicEffectsChanged);
    state.setMusicEffect(key, requested);
    QCOMPARE(state.musicEffects().value(key).toDouble(), stored);
    QCOMPARE(changes.count(), 1);
    // Asking again for what is stored changes nothing.
    state.setMusicEffect(key, stored);
    QCOMPARE(changes.count(), 1);
  }

  void musicEffectsOutsideTheTable() {
    ZarnQtQuickOperatorState state;
    // Serves twice: as proof that refused calls leave the map alone, and as the default values a
    // reset must restore. keys() comes sorted because the map is ordered by key.
    const QVariantMap before = state.musicEffects();
    QCOMPARE(before.keys(), QStringList({"chorusDepthMilliseconds", "chorusMix", "chorusRateHz", "echoDelayMilliseconds",
                                         "echoFeedback", "echoMix", "reverbMix", "reverbRoomSize"}));
    QCOMPARE(before.value("chorusRateHz").toDouble(), 0.8);
    QSignalSpy changes(&state, &ZarnQtQuickOperatorState::musicEffectsChanged);
    // The table is walked by exact key: damping is not adjustable, case matters.
    state.setMusicEffect(QStringLiteral("echoDamping"), 0.9);
    state.setMusicEffect(QStringLiteral("EchoMix"), 0.1);
    // Within the tolerance of an equal value.
    state.setMusicEffect(QStringLiteral("chorusRateHz"), 0.8 + 1e-14);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(state.musicEffects(), before);
    state.setMusicEffect(QStringLiteral("reverbRoomSize"), 0.7);
    state.resetMusicEffects();
    // One signal for the new room size and one for the reset; the three calls before added none.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(state.musicEffects(), before);
  }
};

// A GUI application is needed, because the vault document creates a real window.
QTEST_MAIN(StaticRegistrationsTest)
#include "tst_static_registrations.moc"
