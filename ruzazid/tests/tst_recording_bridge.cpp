// The recording bridge: the operator state's recording properties read the
// controller, a changed preference saves and an unchanged one does not,
// folder URLs become paths, and starting hands over the loaded media.
#include <QSignalSpy>
#include <QtTest>

#include "operator_state_probe.h"
#include "recording/zarn_recording_controller.h"

// Opens the inherited state to the tests, so loaded media can be faked by assigning paths and a
// queued save can be seen before it finishes.
class RecordingProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  ZarnRecordingController* controller() const { return recording_; }
  void setLoaded(const QString& path, const QString& cdg) {
    currentPath_ = path;
    loadedCdgPath_ = cdg;  // the song's own graphics, which currentCdgPath names
  }
  bool documentWriteQueued() const { return portableSaveInFlight_; }
  // Runs the event loop for up to 5 s. On a timeout the macro records the failure but returns only
  // from here, so the calling test goes on.
  void settle() {
    QTRY_VERIFY_WITH_TIMEOUT(!portableSaveInFlight_ && pendingMediaJobs_ == 0, 5000);
  }
};

class RecordingBridgeTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // A default-constructed QSettings takes its location from these names, so they are set before
  // any test builds a state.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  void preferenceSavesOnlyWhenChanged() {
    RecordingProbe state;
    state.settle();
    // Writing back the value just read must queue nothing. The check relies on the settle() before
    // it, since a save already in flight would look like one caused by this call.
    state.setRecordingSplitTracks(state.recordingSplitTracks());
    QVERIFY(!state.documentWriteQueued());
    QSignalSpy changed(&state, &RecordingProbe::changed);
    // Goes through the property by name, as a binding would. The preference has to start out
    // false: if it were already true, this would be an unchanged write and nothing would be
    // queued.
    state.setProperty("recordingSplitTracks", true);
    QVERIFY(state.recordingSplitTracks());
    QVERIFY(state.controller()->splitTracks());
    QVERIFY(state.documentWriteQueued());
    QVERIFY(changed.count() >= 1);
    state.settle();
  }

  void destinationFolderUrls_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    // The escape is %20 followed by the digit 1, so night%201 becomes "night 1".
    QTest::addRow("file URL") << "file:///srv/recordings/night%201" << "/srv/recordings/night 1";
    QTest::addRow("plain path") << "/srv/recordings" << "/srv/recordings";
  }

  void destinationFolderUrls() {
    QFETCH(QString, given);
    QFETCH(QString, stored);
    RecordingProbe state;
    state.setRecordingDestinationFolderUrl(given);
    QCOMPARE(state.recordingDestinationFolder(), stored);
    state.resetRecordingDestinationFolder();
    QCOMPARE(state.recordingDestinationFolder(), QString());
  }

  void startHandsOverTheLoadedMedia() {
    RecordingProbe state;
    // With nothing loaded, starting still reaches the controller and arms recording, with an empty
    // media path.
    state.startRecording();
    QCOMPARE(state.controller()->startCount(), 1);
    QCOMPARE(state.controller()->currentMediaPath(), QString());
    QVERIFY(state.recordingArmed());
    state.setLoaded("/songs/a.mp3", "/songs/a.cdg");
    // Starts again without a stop in between, so the paths must be read at each start and not kept
    // from the first.
    state.startRecording();
    QCOMPARE(state.controller()->currentMediaPath(), QStringLiteral("/songs/a.mp3"));
    QCOMPARE(state.controller()->currentCdgPath(), QStringLiteral("/songs/a.cdg"));
    state.stopRecording();
    QVERIFY(!state.recordingArmed());
    state.showRecordingDialog();
    QVERIFY(state.recordingDialogVisible());
    state.hideRecordingDialog();
    QVERIFY(!state.recordingDialogVisible());
  }
};

QTEST_MAIN(RecordingBridgeTest)
#include "tst_recording_bridge.moc"
