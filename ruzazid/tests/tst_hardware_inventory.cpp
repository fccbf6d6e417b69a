// The hardware inventory: the kernel probes read from small sysfs and
// procfs fixtures, the device signals and their order, and the whole
// document on this machine, which leaves FFmpeg unopened unless asked.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include "diagnostics/hardware_inventory.h"
#include "operator_state_probe.h"
#include "platform/system_device_probes.h"

using namespace zarn::qtquick;

namespace {

// Writes one fixture file and first creates its missing parent folders, so a test can name a deep
// sysfs path directly. The file is closed when the function returns, which puts the bytes on disk
// before a probe reads them. A failed open ends only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A 128-byte EDID block: a 1080p60 preferred timing (148.5 MHz over
// 2200 x 1125) and the monitor name "ZARN TV".
QByteArray edidBlock() {
  // The block starts as zeros and gets just two 18-byte entries. It has no header and no checksum,
  // so the tests that use it rely on the parser asking for neither.
  QByteArray edid(128, '\0');
  // Twelve values are given for eighteen places; the language fills the other six with zeros.
  const unsigned char timing[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00};
  std::memcpy(edid.data() + 54, timing, sizeof timing);
  // The text ends at the newline and the spaces after it are padding. The display test expects
  // "ZARN TV" with neither left on it.
  const unsigned char name[18] = {0, 0, 0, 0xFC, 0, 'Z', 'A', 'R', 'N', ' ', 'T', 'V', '\n', ' ', ' ', ' ', ' ', ' '};
  // 72 is 54 + 18, so the name entry directly follows the timing entry without overlapping it.
  std::memcpy(edid.data() + 72, name, sizeof name);
  return edid;
}

// Searches the process's own memory map for the name as a substring, so a library file with a
// version suffix matches too. If the map can't be opened the answer is false, the same as for a
// library that isn't loaded.
bool libraryMapped(const QByteArray& name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// QJsonObject returns its keys sorted, so the expected lists in these tests are alphabetical
// whatever order the fields were inserted in.
QStringList keys(const QJsonObject& object) { return object.keys(); }

}  // namespace

// QtTest runs the private slots in the order they are declared, all in one process. The first slot
// needs FFmpeg still unloaded, so a test that loads it must not be placed above that one.
class HardwareInventoryTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs first: nothing in this process has opened FFmpeg yet.
  void inventoryLeavesFfmpegClosedUnlessAsked() {
    // This call and its check have to come before the full query below, because a library that has
    // been loaded would still show in the map afterwards.
    const QJsonObject lazy = collectHardwareInventory(DecodeFormatQuery::IfAlreadyOpen);
    QVERIFY(!libraryMapped("libavcodec"));
    // The start record's counts are the inventory's, without opening FFmpeg either.
    const HardwareCounts counts = collectHardwareCounts();
    QVERIFY(!libraryMapped("libavcodec"));
    const QJsonObject lazyAudio = lazy.value("audio").toObject();
    const QJsonObject lazyVideo = lazy.value("video").toObject();
    // The fallback of -1 makes a missing field fail here, since a missing field would otherwise
    // read as 0 and match a machine with no devices.
    QCOMPARE(counts.audioOutputs, lazyAudio.value("outputCount").toInt(-1));
    QCOMPARE(counts.audioInputs, lazyAudio.value("inputCount").toInt(-1));
    QCOMPARE(counts.videoDisplays, lazyVideo.value("displayCount").toInt(-1));
    QCOMPARE(counts.videoInputs, lazyVideo.value("videoInputCount").toInt(-1));
    QCOMPARE(lazy.value("audio").toObject().value("decodeAudioCodecs").toArray().size(), 0);
    QCOMPARE(lazy.value("video").toObject().value("decodeFileFormats").toArray().size(), 0);

    // Called without an argument, the inventory does query the formats, and from here on FFmpeg
    // may be mapped.
    const QJsonObject full = collectHardwareInventory();
    const QJsonObject audio = full.value("audio").toObject();
    const QJsonObject video = full.value("video").toObject();
    QCOMPARE(keys(full), (QStringList{"audio", "video", "windows"}));
    // The field counts pin the shape of the document: adding or dropping a field has to be matched
    // by a change here.
    QCOMPARE(audio.size(), 10);
    QCOMPARE(video.size(), 6);
    QCOMPARE(full.value("windows").toObject().size(), 5);
    // The counts are compared with the lengths of their own lists, not with fixed numbers, so the
    // test holds on a machine with any set of devices, including none.
    QCOMPARE(audio.value("outputCount").toInt(-1), audio.value("outputs").toArray().size());
    QCOMPARE(audio.value("inputCount").toInt(-1), audio.value("inputs").toArray().size());
    QCOMPARE(video.value("displayCount").toInt(-1), video.value("displays").toArray().size());
    QCOMPARE(video.value("videoInputCount").toInt(-1), video.value("inputs").toArray().size());
    QCOMPARE(audio.value("decodedSinkFormat").toString(), QStringLiteral("PCM float32"));
    QCOMPARE(audio.value("inputContainerFormats").toArray(),
             (QJsonArray{"CDG+MP3", "MP3", "AAC-in-MP4", "MP4", "FFmpeg-supported media"}));
    int defaults = 0;
    for (const QJsonValue& output : audio.value("outputs").toArray()) {
      QCOMPARE(output.toObject().size(), 7);
      defaults += output.toObject().value("default").toBool() ? 1 : 0;
    }
    // At most one output may be the default; none is accepted because a machine may have no
    // outputs.
    QVERIFY(defaults <= 1);
    for (const QJsonValue& display : video.value("displays").toArray()) QCOMPARE(display.toObject().size(), 13);

    // Asked for, the lists come from the decoder's own libraries.
    QVERIFY(libraryMapped("libavcodec"));
    const QJsonArray codecs = audio.value("decodeAudioCodecs").toArray();
    // Looks for "MP3" inside the entries, so the exact wording of a codec's label isn't fixed.
    QVERIFY(std::any_of(codecs.begin(), codecs.end(), [](const QJsonValue& v) { return v.toString().contains("MP3"); }));
    QVERIFY(!video.value("decodeFileFormats").toArray().isEmpty());
    QVERIFY(!video.value("decodeVideoCodecs").toArray().isEmpty());
  }

  // Right after construction the operator state keeps an inventory and
  // measures the volume of its media folder off the interface thread.
  void operatorStateRefreshesItsCopy() {
    QTemporaryDir dataRoot;
    // Set before the probe is constructed so that it is already in place when the constructor
    // runs. The folder is declared before the probe and so is removed after it.
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Hardware Inventory Test"));
    OperatorStateProbe state;
    // Read before the event loop has had a chance to run, so the inventory has to be filled in by
    // the constructor itself.
    QCOMPARE(keys(state.hardwareInventoryCopy()), (QStringList{"audio", "video", "windows"}));
    QSignalSpy diagnostics(&state, &OperatorStateProbe::diagnosticsChanged);
    // QTRY_VERIFY keeps processing events while it waits, which lets a result from another thread
    // be delivered to this one. A plain QVERIFY would look too early.
    QTRY_VERIFY(!state.diskUsageRecord().isEmpty());
    const QVariantMap record = state.diskUsageRecord();
    QCOMPARE(record.value("path").toString(), state.diskUsageTargetFolder());
    // Compared with Qt's own answer for the same folder, so the check also holds where the volume
    // is reported as invalid.
    QCOMPARE(record.value("valid").toBool(), QStorageInfo(state.diskUsageTargetFolder()).isValid());
    QVERIFY(record.value("total").toLongLong() >= record.value("available").toLongLong());
    // The spy is attached after construction, so what it counts was emitted while the test waited
    // for the measurement.
    QVERIFY(diagnostics.count() >= 1);
    qunsetenv("ZARN_UI_SMOKE_DATA_ROOT");
  }

  void displayPathsFromTheConnectors() {
    QTemporaryDir root;
    const QString drm = root.filePath("drm");
    // Three connectors cover the cases: HDMI-A-1 is connected and enabled, DP-1 is disconnected
    // and must be left out, and eDP-1 is connected but disabled and must still be listed.
    writeFile(drm + "/card0-HDMI-A-1/status", "connected\n");
    writeFile(drm + "/card0-HDMI-A-1/enabled", "enabled\n");
    writeFile(drm + "/card0-HDMI-A-1/edid", edidBlock());
    writeFile(drm + "/card0-DP-1/status", "disconnected\n");
    writeFile(drm + "/card1-eDP-1/status", "connected\n");
    writeFile(drm + "/card1-eDP-1/enabled", "disabled\n");
    writeFile(drm + "/card1-eDP-1/edid", "");
    // A plain file beside the connector folders, which must not turn into a display path.
    writeFile(drm + "/version", "drm 1.1.0\n");

    const QJsonArray paths = queryActiveDisplayPaths(drm);
    QCOMPARE(paths.size(), 2);
    const QJsonObject tv = paths.at(0).toObject();
    QCOMPARE(tv.size(), 10);
    QCOMPARE(tv.value("index").toInt(), 0);
    QCOMPARE(tv.value("active").toBool(), true);
    QCOMPARE(tv.value("sourceName").toString(), QStringLiteral("card0-HDMI-A-1"));
    QCOMPARE(tv.value("monitorFriendlyName").toString(), QStringLiteral("ZARN TV"));
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a symbolic link.
    QCOMPARE(tv.value("monitorDevicePath").toString(), QFileInfo(drm + "/card0-HDMI-A-1").canonicalFilePath());
    QCOMPARE(tv.value("outputTechnology").toInteger(), 5);
    // The rate is kept as a fraction of pixel clock over total pixels per frame: 148500000 / (2200
    // x 1125) = 148500000 / 2475000 = 60 Hz.
    QCOMPARE(tv.value("refreshRateNumerator").toInteger(), 148500000);
    QCOMPARE(tv.value("refreshRateDenominator").toInteger(), 2200 * 1125);
    const QJsonObject panel = paths.at(1).toObject();
    // The index counts the reported paths, so the skipped DP-1 leaves no gap and the panel gets 1.
    QCOMPARE(panel.value("index").toInt(), 1);
    QCOMPARE(panel.value("active").toBool(), false);
    QCOMPARE(panel.value("monitorFriendlyName").toString(), QString());
    // This is 0x80000000 read as a signed 32-bit number, the lowest value that type can hold.
    QCOMPARE(panel.value("outputTechnology").toInteger(), -2147483648LL);
    // An empty EDID gives no name and a denominator of 0, so code that turns the fraction into a
    // rate has to test for zero before dividing.
    QCOMPARE(panel.value("refreshRateDenominator").toInteger(), 0);

    // A missing folder and an empty one are told apart: the first gives a single status object,
    // the second an empty array.
    QCOMPARE(queryActiveDisplayPaths(root.filePath("none")),
             (QJsonArray{QJsonObject{{"status", "unavailable"}, {"win32Error", 2}}}));
    QDir().mkpath(root.filePath("empty"));
    QCOMPARE(queryActiveDisplayPaths(root.filePath("empty")), QJsonArray());
  }

  void graphicsAdaptersFromThePciBus() {
    QTemporaryDir root;
    const QString pci = root.path();
    // A device of another class, there to show that the query filters by class: one adapter is
    // expected from the two folders.
    writeFile(pci + "/0000:00:01.0/class", "0x060400\n");
    const QString gpu = pci + "/0000:00:02.0";
    writeFile(gpu + "/class", "0x030000\n");
    writeFile(gpu + "/vendor", "0x1234\n");
    writeFile(gpu + "/device", "0xabcd\n");
    writeFile(gpu + "/subsystem_vendor", "0xdef0\n");
    writeFile(gpu + "/subsystem_device", "0x9abc\n");
    writeFile(gpu + "/revision", "0x0c\n");

    const QJsonArray adapters = queryGraphicsAdapters(pci);
    QCOMPARE(adapters.size(), 1);
    const QJsonObject adapter = adapters.first().toObject();
    QCOMPARE(adapter.size(), 11);
    QCOMPARE(adapter.value("index").toInt(), 0);
    // The identifier puts the subsystem device before the subsystem vendor, 9ABC then DEF0, and
    // writes its hex digits in upper case.
    QCOMPARE(adapter.value("hardwareId").toString(), QStringLiteral("PCI\\VEN_1234&DEV_ABCD&SUBSYS_9ABCDEF0&REV_0C"));
    QCOMPARE(adapter.value("vendorId").toInteger(), 4660);
    QCOMPARE(adapter.value("deviceId").toInteger(), 43981);
    QCOMPARE(adapter.value("revision").toInteger(), 12);
    // The joined value 0x9ABCDEF0 is 2596069104, which exceeds the signed 32-bit range, so it is
    // reported as 2596069104 - 4294967296 = -1698898192.
    QCOMPARE(adapter.value("subsystemId").toInteger(), -1698898192LL);
    QVERIFY(!adapter.value("description").toString().isEmpty());
    for (const char* size : {"dedicatedVideoMemoryBytes", "dedicatedSystemMemoryBytes", "sharedSystemMemoryBytes"}) {
      // The sizes are strings, as the memory figures are, because a JSON number held as a double
      // loses exactness above 2^53.
      QCOMPARE(adapter.value(size).toString(), QStringLiteral("0"));
    }
    // The fallback is true, so a missing field fails instead of passing as false.
    QCOMPARE(adapter.value("software").toBool(true), false);
    // Unlike the display query, a missing folder gives an empty array here and no status object.
    QCOMPARE(queryGraphicsAdapters(root.filePath("none")), QJsonArray());
  }

  void systemFactsFromProcfs() {
    QTemporaryDir root;
    // MemFree is set far below MemAvailable, so a reader that took the wrong line would miss the
    // expected figures.
    writeFile(root.filePath("meminfo"),
              "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n"
              "SwapTotal:       2000000 kB\nSwapFree:        1000000 kB\n");
    const QJsonObject facts = collectSystemFacts(root.filePath("meminfo"));
    QCOMPARE(facts.size(), 7);
    QVERIFY(facts.value("logicalProcessorCount").toInt() >= 1);
    QVERIFY(facts.value("pageSizeBytes").toInt() >= 4096);
    // The kB figures are multiplied by 1024: 16000000 becomes 16384000000. The load is (16000000 -
    // 4000000) / 16000000 = 75 percent. The page file figures add swap to memory: 16000000 +
    // 2000000 kB in total and 4000000 + 1000000 kB available.
    QCOMPARE(facts.value("memory").toObject(),
             (QJsonObject{{"memoryLoadPercent", 75},
                          {"totalPhysicalBytes", "16384000000"},
                          {"availablePhysicalBytes", "4096000000"},
                          {"totalPageFileBytes", "18432000000"},
                          {"availablePageFileBytes", "5120000000"}}));
    // An unreadable source keeps all seven fields and leaves the memory object empty.
    const QJsonObject unread = collectSystemFacts(root.filePath("missing"));
    QCOMPARE(unread.size(), 7);
    QCOMPARE(unread.value("memory").toObject(), QJsonObject());
  }

  void namesAndIdentifiers_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << paddedUpperHex(0xC, 2) << "0C";
    // The width is a minimum: five digits asked to fit four are kept whole, not cut.
    QTest::newRow("wider than asked") << paddedUpperHex(0x12345, 4) << "12345";
    QTest::newRow("small ids") << pciHardwareId(1, 2, 3, 4) << "PCI\\VEN_0001&DEV_0002&SUBSYS_00000003&REV_04";
    QTest::newRow("x86") << processorArchitectureName(0) << "x86";
    QTest::newRow("arm") << processorArchitectureName(5) << "arm";
    QTest::newRow("x64") << processorArchitectureName(9) << "x64";
    QTest::newRow("arm64") << processorArchitectureName(12) << "arm64";
    // A code outside the known ones yields "unknown", and the riscv64 row below ends the same way
    // through the machine name.
    QTest::newRow("code 6") << processorArchitectureName(6) << "unknown";
    QTest::newRow("x86_64 machine") << processorArchitectureName(processorArchitectureCode("x86_64")) << "x64";
    QTest::newRow("aarch64 machine") << processorArchitectureName(processorArchitectureCode("aarch64")) << "arm64";
    QTest::newRow("riscv64 machine") << processorArchitectureName(processorArchitectureCode("riscv64")) << "unknown";
    QTest::newRow("edid without a name") << edidMonitorName(QByteArray(128, '\0')) << "";
  }
  void namesAndIdentifiers() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
  }

  void deviceSignalsInOrder() {
    // Each of the first two lists carries one entry with an empty identifier, "Lost" and
    // "Nameless". Neither may appear among the signals, since a signal is known by its hardwareId.
    const QJsonArray paths{QJsonObject{{"monitorDevicePath", "/sys/card0-HDMI-A-1"}, {"monitorFriendlyName", "TV"}},
                           QJsonObject{{"monitorDevicePath", ""}, {"monitorFriendlyName", "Lost"}}};
    const QJsonArray outputs{QJsonObject{{"id", "alsa_output.usb"}, {"name", "Speakers"}},
                             QJsonObject{{"id", ""}, {"name", "Nameless"}}};
    const QJsonArray inputs{QJsonObject{{"id", "alsa_input.usb"}, {"name", "Mic"}}};
    const QJsonArray adapters{
        QJsonObject{{"hardwareId", "PCI\\VEN_10DE"}, {"description", "Card"}, {"vendorId", 4318}, {"deviceId", 7864},
                    {"software", false}},
        QJsonObject{{"hardwareId", "SOFT"}, {"description", "Renderer"}, {"vendorId", 5140}, {"deviceId", 140},
                    {"software", true}}};
    const QJsonObject windows = assembleWindowsInventory(paths, adapters, QJsonObject{{"memory", QJsonObject()}},
                                                         outputs, inputs);
    QCOMPARE(keys(windows), (QStringList{"activeDisplayPaths", "apiBasis", "deviceSignals", "gpuAdapters", "system"}));
    const QJsonArray deviceSignals = windows.value("deviceSignals").toArray();
    QStringList seen;
    for (const QJsonValue& value : deviceSignals) {
      const QJsonObject deviceSignal = value.toObject();
      // Four fields are joined into one text, so a single list comparison checks the content and
      // the order together.
      seen << deviceSignal.value("category").toString() + ":" + deviceSignal.value("hardwareId").toString() + ":" +
                  deviceSignal.value("label").toString() + ":" + deviceSignal.value("mitigationType").toString();
      // Signals for graphics adapters carry vendorId and deviceId on top of the five common
      // fields, which makes seven.
      const bool gpu = deviceSignal.value("category") == QLatin1String("gpu");
      QCOMPARE(deviceSignal.size(), gpu ? 7 : 5);
      QCOMPARE(deviceSignal.contains("vendorId"), gpu);
    }
    // The order is displays, audio outputs, audio inputs, then adapters. The software flag alone
    // decides between the last two mitigation types.
    QCOMPARE(seen, (QStringList{"display:/sys/card0-HDMI-A-1:TV:display-topology-or-fullscreen",
                                "audio-output:alsa_output.usb:Speakers:audio-route-or-driver",
                                "audio-input:alsa_input.usb:Mic:audio-route-or-driver",
                                "gpu:PCI\\VEN_10DE:Card:gpu-driver-or-renderer",
                                "gpu:SOFT:Renderer:graphics-backend"}));
    QCOMPARE(deviceSignals.at(3).toObject().value("vendorId").toInteger(), 4318);
    QCOMPARE(deviceSignals.at(4).toObject().value("deviceId").toInteger(), 140);

    // With nothing to report the five top-level keys remain, so a reader needn't test for their
    // presence.
    const QJsonObject bare = assembleWindowsInventory({}, {}, {}, {}, {});
    QCOMPARE(bare.size(), 5);
    QCOMPARE(bare.value("deviceSignals").toArray(), QJsonArray());
  }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file; without
// it the program doesn't link.
QTEST_MAIN(HardwareInventoryTest)
#include "tst_hardware_inventory.moc"
