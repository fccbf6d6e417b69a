// A video cart from `start` to "playing" against the stand-in video service
// (the tests' HTTPS stub on the loopback), beside a bare WebEngine view
// loading the same page (aim: within 1.5x). Each run is a fresh process, so
// both pay the browser's own start. Needs an X display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_application.h"

namespace {

// Times programs that measure themselves: startToPlaying runs one to its exit and takes the
// milliseconds it prints as the iteration time. Before that, StubService has to start: it makes a
// certificate, launches the Python server and learns the port from the first line the server
// prints. That port goes into the browser arguments, which lead the two video host names to the
// loopback. The two benchmarks differ only in the program they pass.
class StubService {
 public:
  bool start() {
    if (!folder_.isValid()) return false;
    const QString cert = folder_.filePath(QStringLiteral("cert.pem"));
    const QString key = folder_.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so the server can load it unattended.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=www.youtube.com",
                   "-addext", "subjectAltName=DNS:www.youtube.com,DNS:www.youtube-nocookie.com", "-keyout", key,
                   "-out", cert});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
    server_.start(QStringLiteral("python3"), {QStringLiteral(ZARN_YOUTUBE_STUB_DIR "/stub_server.py"), cert, key,
                                              folder_.filePath(QStringLiteral("requests.log"))});
    if (!server_.waitForStarted(10000)) return false;
    // Waits for a whole line, since output may come in pieces; it gives up when 10 seconds pass
    // with nothing new.
    while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
    }
    // Takes what follows the first space: "port 40123" gives 40123. Text that is not a number
    // gives 0, which counts as a failed start.
    port_ = QString::fromUtf8(server_.readLine()).trimmed().section(QLatin1Char(' '), 1).toInt();
    return port_ > 0;
  }
  ~StubService() {
    server_.terminate();
    server_.waitForFinished(5000);
  }
  QStringList browserArguments() const {
    const QString to = QStringLiteral("127.0.0.1:%1").arg(port_);
    // The certificate is self-signed, hence the ignored errors. One arg() call fills both %1
    // markers, and the last rule makes every other host name fail to resolve, so the page cannot
    // depend on the network.
    QStringList arguments{QStringLiteral("--webEngineArgs"), QStringLiteral("--ignore-certificate-errors"),
                          QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--host-resolver-rules=MAP www.youtube.com %1,MAP www.youtube-nocookie.com "
                                         "%1,MAP * ~NOTFOUND")
                              .arg(to)};
    return arguments;
  }

 private:
  QTemporaryDir folder_;
  // Declared after the folder, so it is destroyed first and the certificate files outlast the
  // server.
  QProcess server_;
  int port_ = 0;
};

void startToPlaying(benchmark::State& state, const char* program) {
  benchApplication();
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  // One service serves all iterations; only the browser process and its home are new each time.
  StubService service;
  if (!service.start()) {
    state.SkipWithError("could not start the stand-in video service");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      environment.insert(QLatin1String(variable), home.filePath(QLatin1String(variable)));
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.start(QLatin1String(program), QStringList{QStringLiteral("keepPlaying")} + service.browserArguments());
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
      state.SkipWithError("the program did not reach playing");
      return;
    }
    // The program prints milliseconds and the library expects seconds: 1530 becomes 1.53.
    state.SetIterationTime(QString::fromUtf8(run.readAllStandardOutput()).trimmed().toDouble() / 1000.0);
  }
}

void BM_YouTubeCartStartToPlaying(benchmark::State& state) { startToPlaying(state, ZARN_CART_VIEW_HOST_BIN); }
BENCHMARK(BM_YouTubeCartStartToPlaying)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BareWebViewStartToPlayingReference(benchmark::State& state) { startToPlaying(state, ZARN_BARE_CART_PAGE_BIN); }
BENCHMARK(BM_BareWebViewStartToPlayingReference)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
