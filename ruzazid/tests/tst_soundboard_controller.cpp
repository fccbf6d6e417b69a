// The soundboard controller on its own: queries, loading the carts, the
// play decision and its in-memory loads (with the bounded read they use),
// editing, drops between positions and sets, the two-step save, edit
// history and video cart titles.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "music/cart_sets_file.h"
#include "music/zarn_soundboard_controller.h"
#include "playback/bounded_media_read.h"

using namespace zarn::qtquick;
using Controller = ZarnSoundboardController;

namespace {

// Takes the place of the controller's owner. The controller only decides: it hands out a play
// request or the bytes of a save, the test does the file work, and the result goes back through
// completeLoad or saveFinished. Between those two halves the cases slip in further presses, edits
// and failures, to show which late results are ignored and which actions have to wait. Status
// texts and history entries are collected from signals. Each case has its own controller, while
// the temporary folder is common to all of them.
const QString kVideo = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

// True only when every byte was accepted; the file is closed on return, so a reader can open it
// straight away.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Serialises without touching built-ins, as the operator state's does.
QByteArray serializer(const QStringList& names, const QList<QStringList>& clipNames,
                      const QList<QStringList>& clipPaths, int selected) {
  return serializeCartSets(names, clipNames, clipPaths, selected, [](const QString& s) { return s; });
}

// Takes the first argument of each recorded signal, in order, so that a case can compare the whole
// run of messages and notice an extra one.
QStringList statuses(const QSignalSpy& spy) {
  QStringList out;
  for (const auto& call : spy) out << call.at(0).toString();
  return out;
}

}  // namespace

class SoundboardControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Creates missing folders on the way and overwrites a file of the same name, so two cases may
  // use one name. The default content is what the play test reads back.
  QString file(const QString& name, const QByteArray& bytes = "cart-bytes") {
    const QString path = dir_.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, bytes);
    return path;
  }
  // A board with three local carts in the set "Default".
  void load(Controller& c, const QByteArray& saved = {}) {
    // An empty saved document means that nothing was stored, and the three given carts then form
    // the board.
    c.applyLoadedCarts({"A", "B", "C"}, {file("a.mp3"), file("b.mp3"), file("c.mp3")}, saved,
                       [](const QString& s) { return s; });
  }
  // A finished read of the request's file, as the operator state's job gives it.
  static void finishLoad(Controller& c, const Controller::PlayRequest& request) {
    // The request's path, address and flag go back unchanged, since they tell the controller
    // whether this result belongs to the load it is waiting for. If the flag was raised meanwhile,
    // the read reports only that it was cancelled.
    c.completeLoad(request.path, request.url, request.cancel, readBoundedMediaFile(request.path, 1 << 20, request.cancel));
  }
  // Runs both halves of a save in one go. A failing check in here leaves this helper only, not the
  // case that called it.
  static void saveAs(Controller& c, const QString& name, bool ok = true) {
    QVERIFY(c.prepareSave(name, &serializer).has_value());
    c.saveFinished(ok, ok ? QString() : QStringLiteral("disk full"));
  }
  // A writer that claims success without storing anything, for restores where the write itself
  // does not matter.
  static const Controller::StateWriter& accept() {
    static const Controller::StateWriter writer = [](const Controller::EditState&) { return true; };
    return writer;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Points the data root into the temporary folder before the first controller exists.
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dir_.filePath(QStringLiteral("root")).toLocal8Bit());
  }

  void queriesAndWindow() {
    Controller c;
    QSignalSpy order(&c, &Controller::refreshRequested);
    c.showDialog();
    QCOMPARE(order.size(), 1);
    QVERIFY(c.dialogVisible());
    QVERIFY(c.cartSnapshot(-1).isEmpty());  // nothing before the load
    load(c);
    // Index -1 stands for the place behind the last cart. Its snapshot names the set but no cart,
    // and the drop cases use it as their target for appending.
    const QVariantMap end = c.cartSnapshot(-1);
    QCOMPARE(end.value("index").toInt(), -1);
    QCOMPARE(end.value("label").toString(), QString());
    QCOMPARE(end.value("path").toString(), QString());
    QCOMPARE(end.value("setName").toString(), QStringLiteral("Default"));
    // Indexes outside the list give an empty map, which a caller can tell from the end position
    // because that one still has a set name.
    QVERIFY(c.cartSnapshot(-2).isEmpty());
    QVERIFY(c.cartSnapshot(3).isEmpty());
    QCOMPARE(c.clipPath(5), QString());
    QVERIFY(!c.clipIsYouTube(0));
    QSignalSpy status(&c, &Controller::statusChanged);
    c.hideDialog();
    QCOMPARE(statuses(status), QStringList{"Carts hidden"});
  }

  void loadingSavedSets() {
    Controller c;
    QSignalSpy status(&c, &Controller::statusChanged);
    const QByteArray saved = serializer({"One", "Two"}, {{"x"}, {"y", "z"}}, {{"/x.mp3"}, {"/y.mp3", "/z.mp3"}}, 1);
    load(c, saved);
    QCOMPARE(c.sets(), (QStringList{"One", "Two"}));
    QCOMPARE(c.setIndex(), 1);
    QCOMPARE(c.clips(), (QStringList{"y", "z"}));
    QVERIFY(status.isEmpty());
    // Damaged data does not leave the board empty: the given carts are used and the problem is
    // reported, whereas a good load stays silent.
    load(c, "{not json");
    QCOMPARE(c.sets(), QStringList{"Default"});
    QCOMPARE(c.clips(), (QStringList{"A", "B", "C"}));
    QCOMPARE(statuses(status), QStringList{"Saved cart sets could not be read. Default sounds loaded."});
  }

  // A second load keeps a playing cart whose name is still there and
  // silently releases one that is gone.
  void reloadWhilePlaying() {
    Controller c;
    load(c);
    finishLoad(c, c.playRequest(1));
    QVERIFY(c.mediaDevice() != nullptr);
    load(c);
    QCOMPARE(c.activeClip(), QStringLiteral("B"));
    QVERIFY(c.mediaDevice() != nullptr);
    QSignalSpy status(&c, &Controller::statusChanged);
    c.applyLoadedCarts({"Z"}, {file("z.mp3")}, {}, {});
    QCOMPARE(c.activeClip(), QString());
    QVERIFY(c.mediaDevice() == nullptr);
    QVERIFY(c.mediaUrl().isEmpty());
    QVERIFY(status.isEmpty());
  }

  void boundedRead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("reason");
    // An empty file is refused for its size just like one that is too large; there would be
    // nothing to play.
    QTest::addRow("empty") << QByteArray() << qint64(10) << "size";
    QTest::addRow("at the limit") << QByteArray(10, 'a') << qint64(10) << "";
    QTest::addRow("one byte over") << QByteArray(11, 'a') << qint64(10) << "size";
  }

  void boundedRead() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    QFETCH(QString, reason);
    const QString path = file(QStringLiteral("read.bin"), content);
    const QVariantMap result = readBoundedMediaFile(path, limit, std::make_shared<std::atomic_bool>(false));
    QCOMPARE(result.value("ok").toBool(), reason.isEmpty());
    QCOMPARE(result.value("reason").toString(), reason);
    if (reason.isEmpty()) QCOMPARE(result.value("bytes").toByteArray(), content);
    // On success "bytes" holds the content, but after a refusal for size it holds the file's
    // length as a number.
    if (reason == "size") QCOMPARE(result.value("bytes").toLongLong(), qint64(content.size()));
  }

  void boundedReadRefusals() {
    const auto flag = std::make_shared<std::atomic_bool>(false);
    QCOMPARE(readBoundedMediaFile(dir_.filePath("absent.mp3"), 10, flag).value("reason").toString(), "unreadable");
    const QString fifo = dir_.filePath(QStringLiteral("pipe.mp3"));
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The reader has to answer all the same.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(readBoundedMediaFile(fifo, 10, flag).value("reason").toString(), "unreadable");  // never blocks
    flag->store(true);
    // A flag raised before the read gives a map with this one key, so callers must check it before
    // they look for "ok" or "reason".
    QCOMPARE(readBoundedMediaFile(file("x.mp3"), 10, flag), (QVariantMap{{"cancelled", true}}));

    // A file that grows while it is read is refused, not half played.
    const QString growing = file(QStringLiteral("growing.mp3"), QByteArray(48 << 20, 'g'));
    std::atomic_bool stop{false};
    // Keeps adding four bytes until told to stop. The flush is needed because QFile buffers its
    // writes, and the file would otherwise not grow at once.
    std::thread appender([&] {
      QFile out(growing);
      if (!out.open(QIODevice::Append)) return;
      while (!stop.load()) {
        out.write("more", 4);
        out.flush();
      }
    });
    // Gives the thread time to open the file and begin, so that the growth falls into the read.
    QTest::qWait(20);
    // The limit of 1 GiB is far above the 48 MiB file, so size cannot be the reason for the
    // refusal.
    const QVariantMap grown = readBoundedMediaFile(growing, 1 << 30, std::make_shared<std::atomic_bool>(false));
    stop.store(true);
    // Joined before the comparison, because a failing QCOMPARE returns at once and destroying a
    // thread that is still joinable ends the program.
    appender.join();
    QCOMPARE(grown.value("reason").toString(), QStringLiteral("changed"));
  }

  void playDecisions() {
    Controller c;
    load(c);
    QSignalSpy status(&c, &Controller::statusChanged);
    const Controller::PlayRequest first = c.playRequest(0);
    QVERIFY(first.load);
    QVERIFY(first.cancel && !first.cancel->load());
    // The cart counts as active from the press on, before any bytes have arrived; the media device
    // appears only when the load completes.
    QCOMPARE(c.activeClip(), QStringLiteral("A"));
    QVERIFY(c.mediaDevice() == nullptr);  // loading
    // Pressed again while loading: a fresh load; the first result is ignored.
    const Controller::PlayRequest again = c.playRequest(0);
    // The new press raises the old request's flag, which lets a read still under way give up
    // early.
    QVERIFY(again.load && first.cancel->load());
    finishLoad(c, first);
    QVERIFY(c.mediaDevice() == nullptr);
    // Cart B pressed while A loads: A's late result is ignored, B plays.
    const Controller::PlayRequest b = c.playRequest(1);
    // The results come in press order, so A's is delivered while B is the cart being waited for.
    // Accepting it would play the wrong sound under B's name.
    finishLoad(c, again);
    finishLoad(c, b);
    QCOMPARE(c.activeClip(), QStringLiteral("B"));
    QVERIFY(c.clipActive(1) && !c.clipActive(0));
    QCOMPARE(c.mediaDevice()->readAll(), QByteArray("cart-bytes"));
    // Pressed while it plays: stops.
    QVERIFY(!c.playRequest(1).load);
    QCOMPARE(c.activeClip(), QString());
    QCOMPARE(statuses(status),
             (QStringList{"Loading cart: A", "Loading cart: A", "Loading cart: B", "Playing cart: B", "Carts stopped"}));
  }

  void loadFailuresAndErrors() {
    Controller c;
    load(c);
    QSignalSpy status(&c, &Controller::statusChanged);
    QSignalSpy errors(&c, &Controller::soundboardError);
    const Controller::PlayRequest request = c.playRequest(2);
    c.completeLoad(request.path, request.url, request.cancel,
                   {{"ok", false}, {"reason", "size"}});
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Carts error: Could not load cart media without disk streaming: size"));
    const Controller::PlayRequest refused = c.playRequest(2);
    // Shaped like the answer to a job that was never run: it has no "reason" entry, so the message
    // falls back to "read".
    c.completeLoad(refused.path, refused.url, refused.cancel, {{"error", "Media work queue is full"}, {"cancelled", false}});
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Carts error: Could not load cart media without disk streaming: read"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(c.activeClip(), QString());

    finishLoad(c, c.playRequest(1));
    // A blank message is replaced by a text that names the active cart. The error also ends that
    // cart, so the second report has no name left to add.
    c.reportError(QStringLiteral("   "));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Could not play cart media: B"));
    c.reportError(QString());
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Could not play cart media"));

    // An empty source leaves the playing cart alone.
    c.applyLoadedCarts({"A", "Silent"}, {file("a.mp3"), QString()}, {}, {});
    finishLoad(c, c.playRequest(0));
    // The source is checked before anything is stopped, which is why cart A keeps its media
    // device.
    QVERIFY(!c.playRequest(1).load);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Carts audio is unavailable: Silent"));
    QCOMPARE(c.activeClip(), QStringLiteral("A"));
    QVERIFY(c.mediaDevice() != nullptr);
    c.finishClip();
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Carts ready"));
    QVERIFY(c.mediaDevice() == nullptr);
  }

  void videoCartsAndGoalHorn() {
    Controller c;
    c.applyLoadedCarts({"Video", "A"}, {kVideo, file("a.mp3")}, {}, {});
    QVERIFY(c.clipIsYouTube(0));
    // A video needs no file read, so the request asks for no load; the controller publishes the
    // video id instead.
    QVERIFY(!c.playRequest(0).load);
    QCOMPARE(c.youtubeVideoId(), QStringLiteral("dQw4w9WgXcQ"));
    QVERIFY(c.clipActive(0));
    c.youtubePlaying();
    c.playRequest(0);  // pressed again: stops
    QCOMPARE(c.youtubeVideoId(), QString());
    c.playRequest(0);
    QCOMPARE(c.activeClip(), QStringLiteral("Video"));

    // No horn file means no request, and the video that was started before goes on.
    QVERIFY(!c.goalHornRequest(QString()).load);
    const QString horn = file(QStringLiteral("horn.mp3"));
    const Controller::PlayRequest request = c.goalHornRequest(horn);
    QVERIFY(request.load);
    // The horn takes over from the video at the request itself, without waiting for its own bytes.
    QCOMPARE(c.youtubeVideoId(), QString());
    QCOMPARE(c.goalHornPath(), horn);
    finishLoad(c, request);
    // The horn belongs to no set and has no index, so it is looked up by its path.
    QVERIFY(c.clipActive(horn));
    QCOMPARE(c.activeClip(), QStringLiteral("Goal Horn"));
  }

  void creatingAndImporting() {
    Controller c;
    load(c);
    // Index -1 adds a cart. An empty name is filled from the file name, and only the last
    // extension is removed, so the inner dot survives.
    QVERIFY(c.editCart(-1, QString(), QUrl::fromLocalFile(file("jingle.final.wav")).toString()));
    QCOMPARE(c.clips().last(), QStringLiteral("jingle.final"));
    QVERIFY(c.editCart(-1, QString(), QStringLiteral("https://youtu.be/dQw4w9WgXcQ?t=42")));
    QCOMPARE(c.clips().last(), QStringLiteral("watch?v=dQw4w9WgXcQ"));
    // The short link is stored in its full form and loses its time offset, so different spellings
    // of one video end up as the same path.
    QCOMPARE(c.paths().last(), kVideo);
    QSignalSpy status(&c, &Controller::statusChanged);
    QVERIFY(!c.editCart(-1, QStringLiteral("x"), QStringLiteral("/no/such/file.mp3")));
    // The text file exists and has content; it is turned down for not being audio or video.
    QVERIFY(!c.editCart(0, QStringLiteral("x"), QUrl::fromLocalFile(file("notes.txt")).toString()));
    QVERIFY(!c.editCart(0, QStringLiteral("  "), c.paths().at(0)));
    QCOMPARE(statuses(status), (QStringList{
        "Choose a readable audio or video file or enter a valid YouTube video link.",
        "Choose a readable audio or video file or enter a valid YouTube video link.", "Enter a button name."}));
    QSignalSpy edits(&c, &Controller::editRecorded);
    QVERIFY(c.editCart(0, QStringLiteral(" A "), c.paths().at(0)));  // trimmed: no change, nothing recorded
    QCOMPARE(edits.size(), 0);

    // Three files sharing an existing cart's base name get numbered names.
    QList<QUrl> urls;
    for (const char* folder : {"one", "two", "three"})
      urls << QUrl::fromLocalFile(file(QStringLiteral("%1/B.mp3").arg(QLatin1String(folder))));
    QCOMPARE(c.importFiles(urls), 3);
    QCOMPARE(c.clips().mid(c.clips().size() - 3), (QStringList{"B (2)", "B (3)", "B (4)"}));
    // Three files dropped together make one history entry, so a single undo takes them all back.
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("Import carts"));
    // The video id is found although another parameter comes before it. An import names the cart
    // after the id, unlike the edit above, which uses the end of the address.
    QCOMPARE(c.importFiles({QUrl(QStringLiteral("https://m.youtube.com/watch?feature=x&v=dQw4w9WgXcQ"))}), 1);
    QCOMPARE(c.clips().last(), QStringLiteral("YouTube: dQw4w9WgXcQ"));

    QList<QUrl> tooMany;
    for (int n = 0; n < 257; ++n) tooMany << urls.at(0);
    // One list of 257 files is refused as a whole instead of being cut to a permitted length.
    QCOMPARE(c.importFiles(tooMany), 0);
    QCOMPARE(c.importFiles({QUrl::fromLocalFile(file("empty.mp3", QByteArray()))}), 0);
    QCOMPARE(status.last().at(0).toString(),
             QStringLiteral("Drop a YouTube video link or readable local audio or video files up to 256 MB each."));
  }

  void cartLimit() {
    Controller c;
    QStringList names, paths;
    // Stops one short of the limit of 2048. Two files would make 2049 and are refused together,
    // one still fits, and after that only replacing works.
    for (int n = 0; n < 2047; ++n) {
      names << QStringLiteral("c%1").arg(n);
      paths << QStringLiteral("/c%1.mp3").arg(n);
    }
    c.applyLoadedCarts(names, paths, {}, {});
    const QUrl one = QUrl::fromLocalFile(file("one.mp3"));
    QVERIFY(!c.canImportFiles({one, one}));
    QCOMPARE(c.importFiles({one}), 1);
    QVERIFY(!c.editCart(-1, QStringLiteral("x"), one.toString()));
    QVERIFY(c.editCart(0, QStringLiteral("replaced"), one.toString()));  // replacing at the limit
  }

  void dropsWithinTheSet() {
    Controller c;
    load(c);
    QSignalSpy moved(&c, &Controller::clipMoved);
    // After itself: no change; after the next cart: one place on.
    QVERIFY(!c.dropCart(c.cartSnapshot(0), c.cartSnapshot(0), true, QStringLiteral("move")));
    // The source is taken out before the target place is counted: A leaves, B moves to 0, and
    // behind B is index 1, which the signal reports too.
    QVERIFY(c.dropCart(c.cartSnapshot(0), c.cartSnapshot(1), true, QStringLiteral("move")));
    QCOMPARE(c.clips(), (QStringList{"B", "A", "C"}));
    QCOMPARE(moved.last().at(0).toInt(), 1);
    // A target taken before another edit changed that cart is refused.
    const QVariantMap stale = c.cartSnapshot(2);
    QVERIFY(c.editCart(2, QStringLiteral("C2"), c.paths().at(2)));
    QVERIFY(!c.dropCart(c.cartSnapshot(0), stale, false, QStringLiteral("replace")));
    QVERIFY(!c.dropCart(c.cartSnapshot(0), c.cartSnapshot(0), false, QStringLiteral("replace")));
    // An action the controller does not know is refused rather than treated as a move.
    QVERIFY(!c.dropCart(c.cartSnapshot(0), c.cartSnapshot(1), false, QStringLiteral("swap")));
    QVERIFY(c.dropCart(c.cartSnapshot(0), c.cartSnapshot(-1), false, QStringLiteral("duplicate")));
    QCOMPARE(c.clips(), (QStringList{"B", "A", "C2", "B"}));
    // Replacing copies the source over the target and leaves the source in place, so A appears
    // twice and the number of carts stays at four.
    QVERIFY(c.dropCart(c.cartSnapshot(1), c.cartSnapshot(2), false, QStringLiteral("replace")));
    QCOMPARE(c.clips(), (QStringList{"B", "A", "A", "B"}));
  }

  void dropsBetweenSets() {
    Controller c;
    load(c, serializer({"One", "Two"}, {{"x", "y"}, {"z"}}, {{"/x.mp3", "/y.mp3"}, {"/z.mp3"}}, 0));
    // The snapshot carries its set's name, so it stays usable as a source after the other set has
    // been selected.
    const QVariantMap fromOne = c.cartSnapshot(1);  // "y" of set One
    QVERIFY(!c.selectSet(1).isEmpty());
    // Not while the working copy has unsaved edits.
    c.deleteClip(0);
    // A drop from another set touches two sets at once, so it has to wait until the working copy
    // is saved or discarded.
    QVERIFY(!c.dropCart(fromOne, c.cartSnapshot(-1), false, QStringLiteral("duplicate")));
    c.discardChanges();
    QVERIFY(!c.dirty());
    QVERIFY(c.dropCart(fromOne, c.cartSnapshot(-1), false, QStringLiteral("move")));
    QCOMPARE(c.clips(), (QStringList{"z", "y"}));
    // The other set loses the cart only when the save is written.
    QVERIFY(c.captureEditState().clipNames.at(0) == QStringList{"x"});
    auto bytes = c.prepareSave(QStringLiteral("Two"), &serializer);
    QVERIFY(bytes.has_value());
    // Both sides of the move are in one document, so no written file can hold the cart twice or
    // not at all.
    QCOMPARE(parseCartSets(*bytes, {}).clipNames, (QList<QStringList>{{"x"}, {"z", "y"}}));
    // A failed write leaves the board dirty with the move still in it, so the same save can simply
    // be tried again.
    c.saveFinished(false, QStringLiteral("disk full"));
    QVERIFY(c.dirty());
    saveAs(c, QStringLiteral("Two"));
    QVERIFY(!c.dirty());
    // selectSet returns the name of the chosen set; an empty result means that it was refused.
    QVERIFY(c.selectSet(0) == QStringLiteral("One"));
    QCOMPARE(c.clips(), QStringList{"x"});
  }

  void saving() {
    Controller c;
    QVERIFY(!c.prepareSave(QStringLiteral("Early"), &serializer).has_value());  // nothing loaded to keep
    load(c, serializer({"One", "Two"}, {{"x"}, {"y"}}, {{"/x.mp3"}, {"/y.mp3"}}, 0));
    QSignalSpy status(&c, &Controller::statusChanged);
    QSignalSpy edits(&c, &Controller::editRecorded);
    saveAs(c, QStringLiteral("One"));  // under its own name: nothing recorded
    QCOMPARE(edits.size(), 0);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Carts set saved: One"));
    c.createSet();
    // Index -1 marks a set that exists only in the working copy and gets its place in the list
    // when it is saved.
    QVERIFY(c.dirty() && c.setIndex() == -1);
    // The name is trimmed before the comparison, so blanks around it cannot produce a second
    // "Two".
    QVERIFY(!c.prepareSave(QStringLiteral(" Two "), &serializer).has_value());
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Enter a unique, non-empty set name."));
    QVERIFY(c.editCart(-1, QStringLiteral("n"), QUrl::fromLocalFile(file("n.mp3")).toString()));
    QVERIFY(c.prepareSave(QStringLiteral("Three"), &serializer).has_value());
    QVERIFY(c.saving());
    // While a new set list is written, edits wait; switching sets too.
    const QString m = QUrl::fromLocalFile(file("m.mp3")).toString();
    QVERIFY(!c.editCart(-1, QStringLiteral("m"), m));
    QVERIFY(c.selectSet(0).isEmpty());
    c.saveFinished(true, {});
    // The new name joins the list once the write is reported as done, not when the bytes are
    // handed out.
    QCOMPARE(c.sets(), (QStringList{"One", "Two", "Three"}));
    QCOMPARE(c.setIndex(), 2);
    QVERIFY(!c.dirty());
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("Save new cart set"));
    // An edit while the same set list is written leaves the board dirty.
    QVERIFY(c.prepareSave(QStringLiteral("Three"), &serializer).has_value());
    // Allowed this time, because "Three" is already in the list and the save does not change the
    // set names. The bytes were made before "m" was added, so a successful write still leaves "m"
    // unsaved.
    QVERIFY(c.editCart(-1, QStringLiteral("m"), m));
    c.saveFinished(true, {});
    QVERIFY(c.dirty());
    QCOMPARE(c.clips(), (QStringList{"n", "m"}));
    // A document the reader would refuse is never handed out for writing.
    const auto huge = [](const QStringList&, const QList<QStringList>&, const QList<QStringList>&, int) {
      // One byte over the limit is enough. The refusal comes before the save counts as started, so
      // there is nothing to finish afterwards.
      return QByteArray(kCartSetsFileLimit + 1, ' ');
    };
    QVERIFY(!c.prepareSave(QStringLiteral("Three"), huge).has_value());
    QVERIFY(!c.saving() && c.dirty());
    QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("Could not save cart set: ")));
  }

  void history() {
    Controller c;
    load(c);
    QList<Controller::EditState> befores;
    connect(&c, &Controller::editRecorded, this,
            [&befores](const QString&, const Controller::EditState& before, const Controller::EditState&) {
              // Keeps a copy of the state before each edit; the referenced one need not outlive
              // the signal.
              befores << before;
            });
    // Start a set, add two carts, then take all three back.
    c.createSet();
    QVERIFY(c.editCart(-1, QStringLiteral("n1"), QUrl::fromLocalFile(file("n1.mp3")).toString()));
    QVERIFY(c.editCart(-1, QStringLiteral("n2"), QUrl::fromLocalFile(file("n2.mp3")).toString()));
    // Entry 0 is the board before the new set, entry 1 the empty set, entry 2 the set holding only
    // "n1". They are restored from the last to the first, as repeated undo would do.
    QCOMPARE(befores.size(), 3);
    QVERIFY(c.restoreEditState(befores.at(2), accept()));
    QCOMPARE(c.clips(), QStringList{"n1"});
    QVERIFY(c.dirty() && c.setIndex() == -1);
    QVERIFY(c.restoreEditState(befores.at(1), accept()));
    QVERIFY(c.clips().isEmpty() && c.dirty());
    QVERIFY(c.restoreEditState(befores.at(0), accept()));
    QCOMPARE(c.setIndex(), 0);
    QCOMPARE(c.clips(), (QStringList{"A", "B", "C"}));
    QVERIFY(!c.dirty());

    // Delete with other unsaved edits: undo brings both back and is clean.
    c.moveClip(0, 2);
    finishLoad(c, c.playRequest(0));  // B plays
    c.deleteClip(0);
    QCOMPARE(c.activeClip(), QString());  // deleting the active cart stops it
    Controller::EditState written;
    // The restore passes the writer the state it is about to adopt and adopts it only if the
    // writer returns true. That state holds the moved order B, C, A, which had never been saved,
    // and this is why the board ends clean.
    QVERIFY(c.restoreEditState(befores.last(), [&written](const Controller::EditState& s) {
      written = s;
      return true;
    }));
    QCOMPARE(c.clips(), (QStringList{"B", "C", "A"}));
    QCOMPARE(written.clipNames.at(0), c.clips());
    QVERIFY(!c.dirty());

    // A failed write changes nothing; a save in flight refuses history.
    const quint64 serial = c.editSerial();
    c.deleteClip(1);
    const Controller::EditState before = befores.last();
    const Controller::EditState now = c.captureEditState();
    QVERIFY(!c.restoreEditState(before, [](const Controller::EditState&) { return false; }));
    QCOMPARE(c.captureEditState(), now);
    // The serial rises by one for the deletion and not for the refused restore, so it counts
    // changes that really took place.
    QCOMPARE(c.editSerial(), serial + 1);
    QVERIFY(c.prepareSave(QStringLiteral("Default"), &serializer).has_value());
    QSignalSpy status(&c, &Controller::statusChanged);
    // Only the save under way stands in the way: the same restore succeeds as soon as saveFinished
    // has been called.
    QVERIFY(!c.restoreEditState(before, accept()));
    QCOMPARE(statuses(status), QStringList{"Wait for the current cart save before using history."});
    c.saveFinished(true, {});
    QVERIFY(c.restoreEditState(before, accept()));
    QCOMPARE(c.clips().size(), 3);
  }

  // A restore keeps a playing goal horn and a cart still in the restored set.
  void restoreKeepsWhatStillPlays() {
    Controller c;
    load(c);
    const Controller::EditState start = c.captureEditState();
    c.deleteClip(2);
    // The horn is not a cart of any set, so a restore that changes the cart list has no reason to
    // stop it.
    finishLoad(c, c.goalHornRequest(file("horn.mp3")));
    QVERIFY(c.restoreEditState(start, accept()));
    QCOMPARE(c.activeClip(), QStringLiteral("Goal Horn"));
    finishLoad(c, c.playRequest(0));
    c.deleteClip(0);
    const Controller::EditState withoutA = c.captureEditState();
    // Brings cart A back so that it can play; going to the state without it must then stop it, the
    // opposite of the horn.
    c.restoreEditState(start, accept());
    finishLoad(c, c.playRequest(0));
    QVERIFY(c.restoreEditState(withoutA, accept()));
    QCOMPARE(c.activeClip(), QString());
  }

  void titles() {
    Controller c;
    c.applyLoadedCarts({"YouTube: dQw4w9WgXcQ", "A"}, {kVideo, file("a.mp3")}, {}, {});
    c.playRequest(0);
    // The title arrives later than the cart, so it comes with the label it is meant to replace. An
    // empty title changes nothing, and a label that no longer matches means the cart was renamed
    // in between and is left alone.
    QVERIFY(!c.applyTitle(kVideo, QStringLiteral("YouTube: dQw4w9WgXcQ"), QString()));
    QVERIFY(!c.applyTitle(kVideo, QStringLiteral("other"), QStringLiteral("Title")));
    QSignalSpy edits(&c, &Controller::editRecorded);
    QVERIFY(c.applyTitle(kVideo, QStringLiteral("YouTube: dQw4w9WgXcQ"), QStringLiteral("Title")));
    QCOMPARE(c.clips().at(0), QStringLiteral("Title"));
    // The active cart is tracked by its label, so the rename has to change that as well or the
    // playing cart would no longer be found.
    QCOMPARE(c.activeClip(), QStringLiteral("Title"));
    QVERIFY(c.dirty());
    QCOMPARE(edits.size(), 0);  // the rename travels in the import's entry
  }
};

QTEST_GUILESS_MAIN(SoundboardControllerTest)
#include "tst_soundboard_controller.moc"
