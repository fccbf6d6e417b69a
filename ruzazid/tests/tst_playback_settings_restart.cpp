// The playback, background music, remote, event, profile and lyric-choice
// records in the operator state: what the operator set comes back after a
// restart from the native store, and from the portable document alone over
// an empty store; the gap-killer setters; an over-cap document is reported.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "operator_state_probe.h"
#include "settings/embedded_lyric_choices.h"
#include "settings/portable_members.h"
#include "settings/portable_settings_document.h"

namespace {

// Opens protected state of the operator class to the tests. The accessors that return references
// allow changes that bypass the property setters, and with them whatever limits, signals or saves
// those setters apply.
class RestartProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  // The flag is raised before the sections are applied and lowered only after saveSettings, so
  // both steps run as part of one import. Keep this order when changing either call.
  void applyDocument(const QJsonObject& root) {
    applyingPortableSettings_ = true;
    applyPortableSettingsSections(zarn::qtquick::readPortableSettingsSections(root), root,
                                  QString::fromLatin1(zarn::qtquick::kPortablePlatformKey));
    saveSettings(false);
    applyingPortableSettings_ = false;
  }
  QJsonObject portableDocument() const { return buildPortableSettingsDocument(); }
  zarn::qtquick::FillerState& filler() { return filler_; }
  QMap<int, QString>& singerStates() { return singerStates_; }
  QJsonArray& profiles() { return djProfiles_; }
  QString selectedVenueId() const { return selectedVenueId_; }
  void setSelection(const QString& profile, const QString& venue) {
    selectedDJProfileId_ = profile;
    selectedVenueId_ = venue;
  }
  bool chooseLyrics(const QString& path, const std::optional<QJsonObject>& record) {
    return saveEmbeddedLyricChoiceForFile(path, record);
  }
  // Like the next method, assigns the member directly: nothing is checked, signalled or saved
  // until a later save picks it up.
  void setEqualizerGainsValue(const QVariantList& gains) { equalizerGains_ = gains; }
  void setDeckAGainsValue(const QVariantList& gains) { fillerDeckAEqualizerGains_ = gains; }
  // Captures the filler settings as they stand and applies them again as a record. Tests call it
  // after editing filler() directly, so the edits pass through the same route as a loaded record.
  void applyFillerRecord() { applyFillerSettings(captureFillerSettings()); }
};

// Only the first band differs from zero, which is enough for checkEvening, as it compares just the
// first entry.
QVariantList gains(double first) {
  QVariantList list(15, 0.0);
  list[0] = first;
  return list;
}

// The operator's own evening: values unlike every first-run value.
void setEvening(RestartProbe& state) {
  // setProperty returns false for a name that is not a declared property, so each check also
  // catches a misspelt one. A failing QVERIFY leaves only this helper, and the calling test goes
  // on with its next line.
  QVERIFY(state.setProperty("musicVolume", 0.5));
  QVERIFY(state.setProperty("appVolume", 0.3));
  // Kept different from the music volume of 0.5, so that checkEvening can tell which of the two a
  // start has used.
  QVERIFY(state.setProperty("masterVolumeAtStartup", 0.6));
  QVERIFY(state.setProperty("jogSeconds", 15));
  QVERIFY(state.setProperty("playbackKeySemitones", -2));
  QVERIFY(state.setProperty("startStopProtection", QStringLiteral("confirmation")));
  QVERIFY(state.setProperty("safetyMode", false));
  QVERIFY(state.setProperty("playbackGoColor", QStringLiteral("#00AA00")));
  QVERIFY(state.setProperty("audioOutputDeviceId", QStringLiteral("alsa:hw1")));
  QVERIFY(state.setProperty("titleCaseSingerNames", false));
  QVERIFY(state.setProperty("fillerVolume", 0.2));
  QVERIFY(state.setProperty("fillerMode", QStringLiteral("between")));
  QVERIFY(state.setProperty("fillerShuffle", true));
  QVERIFY(state.setProperty("fillerAutoTransitionSeconds", 7.0));
  QVERIFY(state.setProperty("remoteQueueEnabled", true));
  QVERIFY(state.setProperty("remoteQueuePort", 9090));
  state.setEqualizerGainsValue(gains(4.0));
  state.setDeckAGainsValue(gains(-6.0));
  // The playlist name has to match a key in playlists below, and index 1 for deck A needs the
  // second of the two tracks. applyFillerRecord comes after all of these edits so that it captures
  // them together.
  state.filler().playlistName = QStringLiteral("Late");
  state.filler().tracks = {QStringLiteral("/music/one.mp3"), QStringLiteral("/music/two.mp3")};
  state.filler().playlists = {{QStringLiteral("Late"), state.filler().tracks}};
  state.filler().deckA.index = 1;
  state.applyFillerRecord();
  // Id 4 belongs to no singer in an event here; the restart test relies on that.
  state.singerStates() = {{4, QStringLiteral("Away")}};
  state.profiles() = QJsonArray{QJsonObject{{"id", "dj-1"}, {"settings", QJsonObject{}}}};
  state.setSelection(QStringLiteral("dj-1"), QStringLiteral("venue-9"));
}

// native is true after a restart from the native store and false after a document was applied over
// an empty one. It selects the expected music volume and whether the values that the document does
// not restore are checked.
void checkEvening(RestartProbe& state, bool native) {
  // A start begins at the start-up volume; a document applied later keeps
  // the operator's volume.
  QCOMPARE(state.property("musicVolume").toDouble(), native ? 0.6 : 0.5);
  QCOMPARE(state.property("appVolume").toDouble(), 0.3);
  QCOMPARE(state.property("masterVolumeAtStartup").toDouble(), 0.6);
  QCOMPARE(state.property("jogSeconds").toInt(), 15);
  QCOMPARE(state.property("playbackKeySemitones").toInt(), -2);
  QCOMPARE(state.property("startStopProtection").toString(), QStringLiteral("confirmation"));
  QCOMPARE(state.property("safetyMode").toBool(), false);
  QCOMPARE(state.property("playbackGoColor").toString(), QStringLiteral("#00AA00"));
  QCOMPARE(state.property("audioOutputDeviceId").toString(), QStringLiteral("alsa:hw1"));
  QCOMPARE(state.property("titleCaseSingerNames").toBool(), false);
  QCOMPARE(state.property("fillerVolume").toDouble(), 0.2);
  QCOMPARE(state.property("fillerMode").toString(), QStringLiteral("between"));
  QCOMPARE(state.property("fillerShuffle").toBool(), true);
  QCOMPARE(state.property("fillerAutoTransitionSeconds").toDouble(), 7.0);
  QCOMPARE(state.property("fillerPlaylistName").toString(), QStringLiteral("Late"));
  QCOMPARE(state.property("fillerTracks").toStringList().size(), 2);
  QCOMPARE(state.filler().deckA.index, 1);
  QCOMPARE(state.property("remoteQueuePort").toInt(), 9090);
  // Deck A's gains are expected on both routes, unlike those of the main equalizer below.
  QCOMPARE(state.property("fillerDeckAEqualizerGains").toList().first().toDouble(), -6.0);
  if (native) {
    // Native-only values.
    QCOMPARE(state.property("equalizerGains").toList().first().toDouble(), 4.0);
    QCOMPARE(state.profiles().size(), 1);
    QCOMPARE(state.property("selectedDJProfileId").toString(), QStringLiteral("dj-1"));
    QCOMPARE(state.selectedVenueId(), QStringLiteral("venue-9"));
  }
}

}  // namespace

// Each test builds a state, changes it, and then looks at the native store through QSettings(), at
// the portable document, or at a second state built afterwards. Two states are kept from
// overlapping by inner scopes.
class PlaybackSettingsRestartTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    // QSettings() without arguments finds its store by these two names, so they must be set before
    // the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  // QtTest runs this before every test function, and a failure here skips that function.
  void init() { QVERIFY(home_.prepare()); }

  void firstRunValues() {
    RestartProbe state;
    QCOMPARE(state.property("remoteQueuePort").toInt(), 8080);
    QCOMPARE(state.property("playbackTempo").toDouble(), 1.0);
    QCOMPARE(state.property("jogSeconds").toInt(), 5);
    QCOMPARE(state.property("fillerVolume").toDouble(), 0.45);
    QCOMPARE(state.property("startStopProtection").toString(), QStringLiteral("doubleClick"));
    QCOMPARE(state.property("fillerPlaylistNames").toStringList(), QStringList{QStringLiteral("Default")});
    // The test itself calls no save, so the key has to be in the store once the state has been
    // constructed.
    QCOMPARE(QSettings().value(QStringLiteral("profiles/securityStoreInitialized")).toBool(), true);
  }

  void everythingSurvivesARestartOfTheNativeStore() {
    {
      // The scope destroys the first state before the second is built, which makes this a restart
      // and not two states sharing a store.
      RestartProbe state;
      setEvening(state);
      QVERIFY(state.saveSettingsNow(true));
      state.prepareForShutdown();
    }
    // Must come after the first state is gone. The empty singerStates at the end depends on no
    // event being restored.
    home_.forgetSavedEvent();
    // The flag is kept; whether the server starts with the program is the
    // request server's own start-up rule.
    QCOMPARE(QSettings().value(QStringLiteral("remote/enabled")).toBool(), true);
    // The states of the event's singers; the event itself comes back from
    // its recovery file, which keeps only singers it holds.
    QCOMPARE(QSettings().value(QStringLiteral("event/singerStates")).toMap(),
             (QVariantMap{{QStringLiteral("4"), QStringLiteral("Away")}}));
    RestartProbe state;
    checkEvening(state, true);
    // No event came back, so no singer holds id 4: the state is not put on
    // whoever joins first.
    QVERIFY(state.singerStates().isEmpty());
  }

  // The portable document alone, applied over an empty store, as on a
  // second machine.
  void everythingPortableSurvivesInTheDocument() {
    // Declared outside the scope because it has to outlive the state it was taken from.
    QJsonObject document;
    {
      RestartProbe state;
      setEvening(state);
      QVERIFY(state.saveSettingsNow(true));
      document = state.portableDocument();
      state.prepareForShutdown();
    }
    home_.forgetSavedEvent();
    // With the native store emptied as well, the document is the only source left for the values
    // checked below.
    QSettings().clear();
    RestartProbe state;
    // The second state has already started with first-run values, so this also shows that the
    // document replaces them.
    state.applyDocument(document);
    checkEvening(state, false);
    QCOMPARE(state.property("remoteQueueEnabled").toBool(), true);
    // Written through to the native store, too.
    QCOMPARE(QSettings().value(QStringLiteral("filler/volume")).toDouble(), 0.2);
  }

  void documentAsJqSeesIt() {
    RestartProbe state;
    const QByteArray text = QJsonDocument(state.portableDocument()).toJson();
    QProcess jq;
    // The document comes from a first-run state, hence port 8080. jq's keys sorts the names, so
    // the lists compared with it must be in alphabetical order.
    jq.start(QStringLiteral("jq"),
             {QStringLiteral("-e"),
              QStringLiteral("(.playback | length) == 33 and (.audio | keys) == [\"outputDeviceId\"]"
                             " and (.remote | keys) == [\"access\",\"enabled\",\"port\"] and .remote.port == 8080"
                             " and (.remote.access | length) == 9 and (.filler | length) == 25"
                             " and (.lyricSelections | type) == \"object\"")});
    jq.write(text);
    jq.closeWriteChannel();
    QVERIFY(jq.waitForFinished(10000));
    // On failure the message holds the whole document followed by jq's own errors.
    QVERIFY2(jq.exitCode() == 0, (text + jq.readAllStandardError()).constData());
  }

  void lyricChoiceSurvivesInBothStores() {
    // The test creates no file at this path; it serves only to derive the key for the choice.
    const QString song = QStringLiteral("/music/karaoke/Song.mp4");
    const QJsonObject record{{"kind", "synchronized"}, {"language", "en"}, {"description", "Lead"}};
    QJsonObject document;
    {
      RestartProbe state;
      QVERIFY(state.chooseLyrics(song, record));
      document = state.portableDocument();
      state.prepareForShutdown();
    }
    // The document uses the native key without its first 15 characters, so the 15 here must change
    // along with the length of that prefix.
    const QString digest = zarn::qtquick::embeddedLyricChoiceKey(song).mid(15);
    QCOMPARE(document.value("lyricSelections").toObject().value(digest).toObject(), record);
    // The native store holds the record as JSON text, which has to be parsed before the two can be
    // compared.
    QCOMPARE(QJsonDocument::fromJson(QSettings().value(zarn::qtquick::embeddedLyricChoiceKey(song)).toByteArray())
                 .object(),
             record);
    // The document brings it back into an empty store.
    home_.forgetSavedEvent();
    QSettings().clear();
    RestartProbe state;
    state.applyDocument(document);
    QVERIFY(QSettings().contains(zarn::qtquick::embeddedLyricChoiceKey(song)));
  }

  void gapKillerSettersSaveAtOnce() {
    RestartProbe state;
    QVERIFY(state.setProperty("gapKillerKeepSeconds", 15));
    // 15 is above the range and is brought down to 10, and the store already holds the clamped
    // value with no flush in between.
    QCOMPARE(state.property("gapKillerKeepSeconds").toInt(), 10);
    QCOMPARE(QSettings().value(QStringLiteral("playback/gapKillerKeepSeconds")).toInt(), 10);
    QVERIFY(state.setProperty("gapKillerEnabled", true));
    QCOMPARE(QSettings().value(QStringLiteral("playback/gapKillerEnabled")).toBool(), true);
    // Created only now, so the changes above are not counted. Setting 10 again still returns true,
    // since the property exists, but must not emit changed.
    QSignalSpy spy(&state, &zarn::qtquick::ZarnQtQuickOperatorState::changed);
    QVERIFY(state.setProperty("gapKillerKeepSeconds", 10));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!QSettings().contains(QStringLiteral("playback/gapKillerStartMilliseconds")));
  }

  // Switches save at once; values that move in bursts wait for the
  // debounce, which the end of a drag cuts short.
  void settersSave() {
    RestartProbe state;
    QVERIFY(state.setProperty("fillerMode", QStringLiteral("manual")));
    QVERIFY(state.setProperty("safetyMode", false));
    QCOMPARE(QSettings().value(QStringLiteral("filler/mode")).toString(), QStringLiteral("manual"));
    QCOMPARE(QSettings().value(QStringLiteral("playback/safetyMode")).toBool(), false);
    QVERIFY(state.setProperty("musicVolume", 0.25));
    QVERIFY(state.setProperty("jogSeconds", 20));
    // The key may already hold an earlier value such as the first-run 5, so absence is not
    // required; only the new 20 must not be there yet.
    QVERIFY(!QSettings().contains(QStringLiteral("playback/jogSeconds")) ||
            QSettings().value(QStringLiteral("playback/jogSeconds")).toInt() != 20);
    // Stands in for the end of a drag: both pending values must be in the store right after it,
    // without waiting for the timer.
    state.flushControlSettings();
    QCOMPARE(QSettings().value(QStringLiteral("playback/musicVolume")).toDouble(), 0.25);
    QCOMPARE(QSettings().value(QStringLiteral("playback/jogSeconds")).toInt(), 20);
  }

  // Large playlists push the document past its cap: the save says so.
  void overCapDocumentIsReported() {
    RestartProbe state;
    QStringList tracks;
    // Each path has 65 fixed characters plus the digits of its number, so the 4000 paths make
    // 274,890 characters before quotes and separators. The list is then used twice, as the loaded
    // tracks and as a playlist.
    for (int i = 0; i < 4000; ++i) {
      tracks.append(QStringLiteral("/music/a rather long folder name for background tracks/track %1.mp3").arg(i));
    }
    state.filler().tracks = tracks;
    // Filed under the current playlist name, so the loaded tracks and the named playlist agree
    // when the record is applied.
    state.filler().playlists = {{state.filler().playlistName, tracks}};
    state.applyFillerRecord();
    // The false result covers the document alone: the save goes on to report the limit in status,
    // and the native store is still expected to hold all 4000 tracks.
    QVERIFY(!state.saveSettingsNow(true));
    QVERIFY2(state.property("status").toString().contains(QStringLiteral("over the 1024 KiB limit")),
             qPrintable(state.property("status").toString()));
    // The native store still took the tracks.
    QCOMPARE(QSettings().value(QStringLiteral("filler/tracks")).toStringList().size(), 4000);
  }
};

// Unlike the guiless main, this creates a GUI application when Qt Gui or Widgets is linked, so the
// run then needs a usable platform plugin.
QTEST_MAIN(PlaybackSettingsRestartTest)
#include "tst_playback_settings_restart.moc"
