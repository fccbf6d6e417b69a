// The video cart view. The page rules run everywhere; on an X display
// (ZARN_TEST_QPA_PLATFORM=xcb under xvfb-run) the real browser plays carts
// from a stand-in for the video service: a Python HTTPS server on the
// loopback with a certificate made by openssl, reached through Chromium's
// host mapping, with every other host unresolvable.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <string>
#include <vector>

#include "audience/youtube_cart_page.h"
#include "audience/zarn_youtube_cart_view.h"

// Tests the cart view in two layers: tables for the page's text rules, and browser tests that skip
// themselves unless the display is X. For the latter, main starts the stub service first, reads
// its port and puts it into the browser's arguments, and only then creates the application. The
// browser tests share one window and cart, listen to the cart's signals, and compare them with the
// browser item, the service's request log and the process table. Video ids such as "playThenEnd"
// select the behaviour a test expects from the served page.
extern char** environ;

using namespace zarn::qtquick;

namespace {

// The stand-in service, started before the application so that its port can
// go into the browser's arguments.
struct StubService {
  // Holds the certificate, its key and the log. Not being empty also tells stopStubService() that
  // there is something to remove.
  QString folder;
  QString log;
  // Stays 0 until a server was spawned, so stopping without a start signals no process.
  pid_t pid = 0;
  // Chosen by the server and read from its first output line.
  int port = 0;
};

// A single instance shared by main, which starts and stops the service, and the tests, which read
// its log.
StubService& stubService() {
  static StubService service;
  return service;
}

// Makes a folder and a certificate, spawns the Python server and waits for its port. It uses POSIX
// calls because no Qt application exists yet. After a failure the caller still calls
// stopStubService(), which clears up whatever was made.
bool startStubService() {
  StubService& service = stubService();
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the six X
  // characters.
  char pattern[] = "/tmp/zarn-cart-stub-XXXXXX";
  if (!::mkdtemp(pattern)) return false;
  // Recorded before the steps that can fail, so that the folder is removed even after a partial
  // start.
  service.folder = QString::fromLocal8Bit(pattern);
  service.log = service.folder + QStringLiteral("/requests.log");
  const std::string folder = pattern;
  // The certificate names the same three hosts that main maps to the loopback, and is valid for
  // one day.
  const std::string certificate =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=www.youtube.com"
      " -addext subjectAltName=DNS:www.youtube.com,DNS:www.youtube-nocookie.com,DNS:other.example"
      " -keyout " + folder + "/key.pem -out " + folder + "/cert.pem >/dev/null 2>&1";
  if (std::system(certificate.c_str()) != 0) return false;
  int output[2];
  if (::pipe(output) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's standard output becomes the pipe, through which it reports its port.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string script = ZARN_TEST_DATA_DIR "/youtube_stub/stub_server.py";
  const std::string cert = folder + "/cert.pem";
  const std::string key = folder + "/key.pem";
  const std::string log = service.log.toStdString();
  // posix_spawnp wants a null-terminated array of non-const pointers. They point into the strings
  // above, which must stay alive until the call returns.
  std::vector<char*> arguments{const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                               const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()),
                               const_cast<char*>(log.c_str()), nullptr};
  const int spawned = posix_spawnp(&service.pid, "python3", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) return false;
  FILE* reader = ::fdopen(output[0], "r");
  char line[64] = {};
  // Blocks until the server prints a line such as "port 43121". The parent has closed its own
  // write end by now, so a server that exits early ends the read instead of leaving it waiting.
  const bool read = reader && std::fgets(line, sizeof line, reader) && std::sscanf(line, "port %d", &service.port) == 1;
  if (reader) std::fclose(reader);
  return read && service.port > 0;
}

// Works after a full or a partial start. The server is waited for before its folder goes, so it no
// longer writes there and leaves no zombie process.
void stopStubService() {
  StubService& service = stubService();
  if (service.pid > 0) {
    ::kill(service.pid, SIGTERM);
    ::waitpid(service.pid, nullptr, 0);
  }
  if (!service.folder.isEmpty()) QDir(service.folder).removeRecursively();
}

// One entry per log line, or an empty list when the log cannot be opened. The log covers the whole
// run, so tests look for text in it instead of counting requests.
QStringList requestsSeen() {
  QFile log(stubService().log);
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool onDisplay() { return qgetenv("ZARN_TEST_QPA_PLATFORM") == "xcb"; }

// Looks at the direct children of the window's content item, so a browser placed deeper would not
// be found. The class is matched by name because the test does not link WebEngine.
QList<QQuickItem*> browsersIn(QQuickWindow* window) {
  QList<QQuickItem*> browsers;
  for (QQuickItem* item : window->contentItem()->childItems()) {
    if (item->inherits("QQuickWebEngineView")) browsers << item;
  }
  return browsers;
}

// Reads the parent's id from the process table, or gives 0 if the process is gone.
pid_t parentOf(pid_t pid) {
  QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray fields = status.readAll();
  // The program name stands in parentheses and may itself contain spaces or brackets, so fields
  // are counted after the last one. "42 (a b) S 7" leaves "S 7", and item 1 is the parent, 7.
  return fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

// An unreadable command line counts as no zygote, since processes may end while the table is being
// read.
bool isZygote(pid_t pid) {
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
  return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("--type=zygote");
}

// Renderer processes of this test's browser: the zygote the browser starts
// forks them without a new command line.
QList<pid_t> rendererProcesses() {
  QList<pid_t> found;
  QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    bool number = false;
    // Entries such as "self" are not numbers and are skipped.
    const pid_t pid = entries.next().section(QLatin1Char('/'), -1).toInt(&number);
    if (!number) continue;
    const pid_t zygote = parentOf(pid);
    // Walks two steps up: the parent must be a zygote, and the zygote's parent must be this test.
    // This leaves out the browsers of other programs, which the caller would otherwise kill. Being
    // above 1 rules out init and the 0 of an unreadable process.
    if (zygote > 1 && isZygote(zygote) && parentOf(zygote) == ::getpid()) found << pid;
  }
  return found;
}

// The object name is what prepareWindow() searches for, and 640 by 360 is the size that tests
// restore after changing it.
const char kHostDocument[] = R"(import QtQuick
import QtQuick.Window
import ZarnQtQuick 1.0
Window {
    width: 640; height: 360; visible: true
    ZarnYouTubeCartView { objectName: "cart"; width: 640; height: 360 }
})";

// The newest failure text, taken off the spy; empty when none came.
QString takeLastFailure(QSignalSpy& failed) { return failed.isEmpty() ? QString() : failed.takeLast().first().toString(); }

}  // namespace

class YouTubeCartViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlApplicationEngine> engine_;
  // This pointer and the next are borrowed: the engine owns the window, and the window owns the
  // cart.
  QQuickWindow* window_ = nullptr;
  ZarnYouTubeCartView* cart_ = nullptr;

  // Builds the window on the first call and shares it afterwards, so each test has to undo what it
  // changes. It waits for exposure because the cart refuses to start in a hidden window.
  bool prepareWindow() {
    if (engine_) return true;
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->loadData(kHostDocument);
    if (engine_->rootObjects().isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    cart_ = window_ ? window_->findChild<ZarnYouTubeCartView*>(QStringLiteral("cart")) : nullptr;
    return cart_ && QTest::qWaitForWindowExposed(window_);
  }

 private slots:
  // Runs after each test, also a failed one, so the next begins without a browser and with a
  // visible window. Both pointers are null as long as no test has needed the window.
  void cleanup() {
    if (cart_) cart_->stop();
    if (window_) window_->show();
  }

  // Destroys the window while the stub service is still running, since main stops it after the
  // tests. The borrowed pointers are cleared first because they would dangle.
  void cleanupTestCase() {
    cart_ = nullptr;
    window_ = nullptr;
    engine_.reset();
  }

  void videoIds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("eleven") << "dQw4w9WgXcQ" << true;
    QTest::newRow("dash and underscore") << "a-b_c-d_e-f" << true;
    QTest::newRow("ten") << "dQw4w9WgXc" << false;
    QTest::newRow("twelve") << "dQw4w9WgXcQQ" << false;
    QTest::newRow("dot") << "dQw4w9.gXcQ" << false;
    // Ten valid characters and a line end make 11, so the length alone does not reject it. Neither
    // would a pattern ending in "$", which can match before a final newline.
    QTest::newRow("trailing newline") << "dQw4w9WgXc\n" << false;
    QTest::newRow("quote") << "dQw4w9WgXc'" << false;
  }
  void videoIds() {
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QCOMPARE(isYouTubeCartVideoId(id), accepted);
  }

  // The page takes whole levels from 0 to 100: the volume is limited to that range and rounded,
  // and muting gives 0 whatever the volume.
  void volumeLevels_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("level");
    QTest::newRow("above one") << 1.5 << false << 100;
    QTest::newRow("negative") << -1.0 << false << 0;
    QTest::newRow("a third") << 0.334 << false << 33;
    // 0.125 is exact in binary, so this is a true tie: 12.5 becomes 13.
    QTest::newRow("half up") << 0.125 << false << 13;
    QTest::newRow("muted") << 0.8 << true << 0;
    // NaN compares false with everything and can slip through range checks, so its result is
    // pinned to 0.
    QTest::newRow("not a number") << std::nan("") << false << 0;
  }
  void volumeLevels() {
    QFETCH(double, volume);
    QFETCH(bool, muted);
    QFETCH(int, level);
    QCOMPARE(youTubeCartVolumeLevel(volume, muted), level);
  }

  // The kind travels as an int, which spares registering the enum with Qt's meta-type system.
  void messages_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    using Kind = YouTubeCartMessage::Kind;
    QTest::newRow("playing") << "playing" << int(Kind::Playing) << 0;
    QTest::newRow("ended") << "ended" << int(Kind::Ended) << 0;
    QTest::newRow("blocked") << "blocked" << int(Kind::Blocked) << 0;
    QTest::newRow("error code") << "error:150" << int(Kind::Error) << 150;
    // A code that is not a number is still an error, reported with code 0, so the failure is not
    // lost.
    QTest::newRow("error letters") << "error:abc" << int(Kind::Error) << 0;
    QTest::newRow("error empty") << "error:" << int(Kind::Error) << 0;
    // Words are matched with their case; anything unknown is ignored instead of treated as a
    // failure.
    QTest::newRow("other case") << "Playing" << int(Kind::Ignored) << 0;
    QTest::newRow("other") << "paused" << int(Kind::Ignored) << 0;
  }
  void messages() {
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(int, code);
    const YouTubeCartMessage parsed = parseYouTubeCartMessage(message);
    QCOMPARE(int(parsed.kind), kind);
    QCOMPARE(parsed.errorCode, code);
  }

  // The main page and the frames inside it follow separate rules, and no address in the table
  // passes both: the cart's page belongs at the top, the player in a frame.
  void navigations_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("topLevel");
    QTest::addColumn<bool>("frame");
    QTest::newRow("the page") << youTubeCartPageUrl().toString() << true << false;
    QTest::newRow("the page elsewhere") << "https://zarn-cart.invalid/other" << false << false;
    QTest::newRow("player") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << false << true;
    QTest::newRow("no cookie") << "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ" << false << true;
    QTest::newRow("plain http") << "http://www.youtube.com/embed/dQw4w9WgXcQ" << false << false;
    QTest::newRow("look-alike host") << "https://www.youtube.com.example/embed/x" << false << false;
    QTest::newRow("sub-host") << "https://m.youtube.com/embed/x" << false << false;
    QTest::newRow("blank") << "about:blank" << false << false;
    // This decodes to "<p>page</p>", the very text the check is given below. A data address is
    // accepted for that page and not for others.
    QTest::newRow("the page's data") << "data:text/html;charset=UTF-8,%3Cp%3Epage%3C%2Fp%3E" << true << false;
    QTest::newRow("other data") << "data:text/html;charset=UTF-8,%3Cp%3Eother%3C%2Fp%3E" << false << false;
    // Starts with the allowed page and adds more, so comparing the beginning would not be enough.
    QTest::newRow("the page's data with more") << "data:text/html;charset=UTF-8,%3Cp%3Epage%3C%2Fp%3E%3Cscript%3E" << false
                                               << false;
    QTest::newRow("unreadable") << "" << false << false;
  }
  void navigations() {
    QFETCH(QString, url);
    QFETCH(bool, topLevel);
    QFETCH(bool, frame);
    QCOMPARE(youTubeCartTopLevelNavigationAllowed(QUrl(url), QStringLiteral("<p>page</p>")), topLevel);
    QCOMPARE(youTubeCartFrameNavigationAllowed(QUrl(url)), frame);
  }

  void pageNamesTheVideoAndItsOrigin() {
    const QString page = youTubeCartPageHtml(QStringLiteral("dQw4w9WgXcQ"), 250, QStringLiteral("post(message)"));
    // The origin is the page's address without its path, so it follows youTubeCartPageUrl() if
    // that changes.
    QVERIFY(page.contains(QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ?enablejsapi=1&origin=")
                          + youTubeCartPageUrl().adjusted(QUrl::RemovePath).toString() + QStringLiteral("&playsinline=1")));
    // The level of 250 passed in is limited to 100 before it is written into the page.
    QVERIFY(page.contains(QStringLiteral("var cartLevel=100;")));
    // The third argument becomes the body of the page's post function. The page is compared as
    // text here and not run.
    QVERIFY(page.contains(QStringLiteral("function post(message){post(message)}")));
    QVERIFY(page.contains(QStringLiteral("width:100%")));
    // The test for setCartVolume makes the script harmless when it runs before the page has
    // defined that function.
    QCOMPARE(youTubeCartVolumeScript(33), QStringLiteral("if(window.setCartVolume) setCartVolume(33)"));
  }

  // Refused starts leave no browser, and stop what was playing.
  void refusals() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    // A valid start first, so that the refusal after it has a browser to remove.
    cart_->start(QStringLiteral("keepPlaying"), 0.5);
    QCOMPARE(browsersIn(window_).size(), 1);
    // The first id has ten characters; the second has 11 but contains a dot.
    for (const QString& id : {QStringLiteral("keepPlayin"), QStringLiteral("keep.laying")}) {
      cart_->start(id, 0.5);
      // Read without waiting, so the failure has to be signalled from within start().
      QCOMPARE(takeLastFailure(failed), ZarnYouTubeCartView::refusalText());
      QCOMPARE(browsersIn(window_).size(), 0);
    }
    // The id is valid again, so it is the narrow width that causes this refusal. The next start
    // has the full width back and fails because of the hidden window.
    cart_->setWidth(199);
    cart_->start(QStringLiteral("keepPlaying"), 0.5);
    QCOMPARE(takeLastFailure(failed), ZarnYouTubeCartView::refusalText());
    cart_->setWidth(640);
    window_->hide();
    cart_->start(QStringLiteral("keepPlaying"), 0.5);
    QCOMPARE(takeLastFailure(failed), ZarnYouTubeCartView::refusalText());
    QCOMPARE(browsersIn(window_).size(), 0);
  }

  void playsToTheEnd() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy playing(cart_, &ZarnYouTubeCartView::playing);
    QSignalSpy ended(cart_, &ZarnYouTubeCartView::ended);
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    cart_->start(QStringLiteral("playThenEnd"), 0.75);
    // The long limit covers the browser's own start-up, which is part of the first cart's time.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    QCOMPARE(playing.count(), 1);
    QCOMPARE(failed.count(), 0);
    const QList<QQuickItem*> browsers = browsersIn(window_);
    QCOMPARE(browsers.size(), 1);
    QCOMPARE(browsers.first()->property("url").toUrl(), youTubeCartPageUrl());
    // The title carries the volume the page received: 0.75 arrives as 75.
    QCOMPARE(browsers.first()->property("title").toString(), QStringLiteral("volume:75"));
    // The browser covers the whole window and follows its size.
    QCOMPARE(browsers.first()->size(), QSizeF(window_->width(), window_->height()));
    window_->resize(800, 450);
    // Retried because the window system applies a new size later. The old size is then set back
    // for the tests that share the window.
    QTRY_COMPARE(browsers.first()->size(), QSizeF(800, 450));
    window_->resize(640, 360);
    QVERIFY(requestsSeen().join('\n').contains(QStringLiteral("/embed/playThenEnd?enablejsapi=1")));
  }

  void volumeReachesThePage() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy playing(cart_, &ZarnYouTubeCartView::playing);
    cart_->start(QStringLiteral("keepPlaying"), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, 15000);
    // value(0) gives null for an empty list, where first() would not be allowed, so the check
    // below can fail cleanly.
    QQuickItem* browser = browsersIn(window_).value(0);
    QVERIFY(browser);
    cart_->setVolume(0.334);
    QTRY_COMPARE(browser->property("title").toString(), QStringLiteral("volume:33"));
    cart_->setVolume(1.5);
    QTRY_COMPARE(browser->property("title").toString(), QStringLiteral("volume:100"));
    cart_->setMuted(true);
    // Read before the event loop runs again, so the title still shows the level set earlier.
    QCOMPARE(browser->property("title").toString(), QStringLiteral("volume:100"));
    cart_->setVolume(0.9);
    // While muted, a new volume of 0.9 reaches the page as level 0, not 90.
    QTRY_COMPARE(browser->property("title").toString(), QStringLiteral("volume:0:muted"));
    // The cart is shared and cleanup() does not reset muting.
    cart_->setMuted(false);
  }

  void pageReports_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::newRow("blocked") << "autoBlocked" << ZarnYouTubeCartView::blockedText();
    // The trailing underscore brings the id to the required 11 characters.
    QTest::newRow("error 150") << "errorOf150_" << ZarnYouTubeCartView::errorText(150);
  }
  // A report from the page gives one failure with the matching text, but does not close the
  // browser by itself; refused starts do remove it.
  void pageReports() {
    if (!onDisplay()) QSKIP("needs an X display");
    QFETCH(QString, id);
    QFETCH(QString, message);
    QVERIFY(prepareWindow());
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    cart_->start(id, 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QCOMPARE(failed.first().first().toString(), message);
    // The player stays until the interface stops it.
    QCOMPARE(browsersIn(window_).size(), 1);
  }

  // Windows, downloads, permissions and navigations away are all refused;
  // the page counts what it saw refused, the server what reached it.
  void pageCannotReachOut() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    QSignalSpy playing(cart_, &ZarnYouTubeCartView::playing);
    cart_->start(QStringLiteral("refusalsRun"), 0.5);
    // Waits for the playing signal before counting, so the refusals are checked after the page has
    // run.
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, 15000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), ZarnYouTubeCartView::errorText(3));
    // An unchanged address shows that no navigation replaced the page.
    QCOMPARE(browsersIn(window_).first()->property("url").toUrl(), youTubeCartPageUrl());
    const QString requests = requestsSeen().join('\n');
    // Requests are searched over the whole run, and the full log is printed if one is found.
    QVERIFY2(!requests.contains(QStringLiteral("/elsewhere")), qPrintable(requests));
    QVERIFY2(!requests.contains(QStringLiteral("other.example")), qPrintable(requests));
    QVERIFY2(!requests.contains(QStringLiteral("/popup")), qPrintable(requests));
    // The pattern's trailing star also catches names with something appended, such as an
    // unfinished download.
    QDirIterator saved(QDir::homePath(), {QStringLiteral("download.bin*")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!saved.hasNext());
  }

  void secondStartReplacesTheFirst() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy playing(cart_, &ZarnYouTubeCartView::playing);
    cart_->start(QStringLiteral("keepPlaying"), 0.5);
    // A QPointer turns null when its object is deleted, which is what the check after the second
    // start relies on.
    QPointer<QQuickItem> first = browsersIn(window_).value(0);
    cart_->start(QStringLiteral("playThenEnd"), 0.5);
    // No events are processed in between, so the old browser has to be deleted during start()
    // itself, not later.
    QVERIFY(first.isNull());
    QCOMPARE(browsersIn(window_).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, 15000);
    // Gives a late signal from the first cart half a second to arrive; the count must still be 1.
    QTest::qWait(500);
    QCOMPARE(playing.count(), 1);
    cart_->stop();
    QCOMPARE(browsersIn(window_).size(), 0);
  }

  void rendererEndingFails() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy playing(cart_, &ZarnYouTubeCartView::playing);
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    cart_->start(QStringLiteral("keepPlaying"), 0.5);
    // Once the cart plays, its renderer is known to exist and can be found in the process table.
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, 15000);
    const QList<pid_t> renderers = rendererProcesses();
    QVERIFY(!renderers.isEmpty());
    // SIGKILL cannot be caught, so the renderer ends as abruptly as in a crash, and the cart must
    // report that by itself.
    for (const pid_t pid : renderers) ::kill(pid, SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().first().toString(), ZarnYouTubeCartView::closedText());
  }

  // A page that never plays times out, even after it reported an error.
  void startTimesOut() {
    if (!onDisplay()) QSKIP("needs an X display");
    QVERIFY(prepareWindow());
    QSignalSpy failed(cart_, &ZarnYouTubeCartView::failed);
    QElapsedTimer clock;
    // Started before the cart, so the measured time includes the whole wait.
    clock.start();
    cart_->start(QStringLiteral("errorOf150_"), 0.5);
    // The page's error comes first and the timeout second, so an error report must not cancel the
    // start timer. The extra five seconds are leeway for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, ZarnYouTubeCartView::kStartTimeoutMilliseconds + 5000);
    QCOMPARE(failed.at(0).first().toString(), ZarnYouTubeCartView::errorText(150));
    QCOMPARE(failed.at(1).first().toString(), ZarnYouTubeCartView::timeoutText());
    // Shows that the timeout did not come early; 100 ms are allowed for timer inaccuracy.
    QVERIFY(clock.elapsed() >= ZarnYouTubeCartView::kStartTimeoutMilliseconds - 100);
  }
};

// The order matters: service, browser arguments and environment first, then type registration and
// browser preparation, then the application. The service is stopped after the tests are done.
int main(int argc, char** argv) {
  // The browser's flags go into this copy. Qt Test gets the original arguments, where it would not
  // know them.
  std::vector<char*> arguments(argv, argv + argc);
  // Declared out here because the argument list keeps a pointer into this string until the
  // application is done with it.
  std::string rules;
  if (onDisplay()) {
    if (!startStubService()) {
      std::fprintf(stderr, "could not start the stand-in video service\n");
      // Removes what a partial start may have left behind.
      stopStubService();
      return 1;
    }
    const std::string port = std::to_string(stubService().port);
    // Sends three hosts to the stub's port on the loopback. The catch-all stands last, so every
    // other name fails to resolve and the tests cannot depend on the real network.
    rules = "--host-resolver-rules=MAP www.youtube.com 127.0.0.1:" + port + ",MAP www.youtube-nocookie.com 127.0.0.1:" +
            port + ",MAP other.example 127.0.0.1:" + port + ",MAP * ~NOTFOUND";
    // "--webEngineArgs" has to come first: WebEngine passes what follows it to Chromium. The
    // certificate is self-signed, so its errors have to be ignored.
    for (const char* flag : {"--webEngineArgs", "--ignore-certificate-errors", "--disable-background-networking",
                             "--disable-gpu"}) {
      arguments.push_back(const_cast<char*>(flag));
    }
    arguments.push_back(rules.data());
    // Takes effect because the application, which reads it to pick its platform, is created later.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Chromium's sandbox refuses to start as root, as the test machines run.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  registerYouTubeCartViewType();
  // As the program starts: WebEngine is not linked, only prepared for.
  prepareYouTubeCartBrowser();
  // Counted before the closing null is added, so the terminator is not taken for an argument. It
  // is a named variable because QGuiApplication keeps a reference to it.
  int applicationArgc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  QGuiApplication application(applicationArgc, arguments.data());
  YouTubeCartViewTest test;
  const int status = QTest::qExec(&test, argc, argv);
  stopStubService();
  return status;
}

#include "tst_youtube_cart_view.moc"
