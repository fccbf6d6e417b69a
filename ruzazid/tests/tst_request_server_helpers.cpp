// The request server's helpers: replies on a real QTcpServer read by
// curl -v, the guest search and the favourites against a real core
// library, and the identity fields of the request log.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include "operator_state_probe.h"
#include "remote/request_server_helpers.h"
#include "zarn/core.h"
#include "zarn/library.h"

using namespace zarn::qtquick;

namespace {

// Checks the request server's helpers at three levels. Replies go through a real local socket to a
// curl process, which shows the bytes a client receives; search and favourites run against a core
// library filled by addSong or by an index import; request lists and identity fields are checked
// in memory. Core owns a zarn_core for the length of a scope, so each library test starts empty.
// Tests that build an OperatorStateProbe prepare home_ themselves beforehand.
struct Core {
  Core() : context(zarn_core_create()) {}
  ~Core() { zarn_core_free(context); }
  zarn_core* context;
};

}  // namespace

class RequestServerHelpersTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // One folder serves all the tests that call addSong, so file names should differ between tests;
  // the fav- prefix keeps the favourites apart from the search songs.
  QTemporaryDir songs_;

  // Creates a real file of three bytes so that the path exists on disk, then registers it with the
  // given title and artist. Returns 0 if the file cannot be opened, otherwise what the core
  // returns.
  int addSong(zarn_core* core, const QString& name, const char* title, const char* artist) {
    const QString path = songs_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write("ID3");
    file.close();
    return zarn_core_add_song(core, path.toUtf8().constData(), title, artist, "mp3");
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(songs_.isValid());
  }

  // curl -v sees one whole reply with its headers, and the connection ends.
  void replyReadByCurl() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
    OperatorStateProbe state;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, &state, [&] {
      QTcpSocket* socket = server.nextPendingConnection();
      // socket is captured by value because it is a local of the outer handler, which has returned
      // by the time data arrives.
      connect(socket, &QTcpSocket::readyRead, &state, [&, socket] {
        request += socket->readAll();
        // TCP may deliver the request in pieces, so the text is collected until the blank line
        // that ends the headers; answering earlier could reply to half a request.
        if (!request.contains("\r\n\r\n")) return;
        const HttpResponseRecord reply = jsonHttpResponse(202, QJsonObject{{"status", "pending"}});
        state.writeHttpResponse(socket, reply.status, reply.contentType, reply.body);
      });
    });
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sv"), QStringLiteral("--max-time"), QStringLiteral("5"),
                                        QStringLiteral("http://127.0.0.1:%1/api/queue").arg(server.serverPort())});
    // The server lives in this thread, so the wait has to keep the event loop running; a blocking
    // wait on the process would leave curl unanswered. Curl's own limit of 5 seconds ends before
    // this one of 10.
    QTRY_VERIFY_WITH_TIMEOUT(curl.state() == QProcess::NotRunning, 10000);
    QCOMPARE(curl.exitCode(), 0);
    // With -v curl writes its trace to standard error and only the body to standard output;
    // received header lines start with "< ".
    const QByteArray trace = curl.readAllStandardError();
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("{\"status\":\"pending\"}"));
    // The length counts the compact body: {"status":"pending"} is 20 bytes.
    for (const char* line : {"< HTTP/1.1 202 Accepted", "< Content-Type: application/json; charset=utf-8",
                             "< Content-Length: 20", "< Connection: close", "< Cache-Control: no-store",
                             "< X-Content-Type-Options: nosniff", "< X-Frame-Options: DENY"}) {
      QVERIFY2(trace.contains(line), line);
    }
    state.writeHttpResponse(nullptr, 200, "text/plain", "x");  // nothing, no crash
  }

  // The guest connection's writers: one whole reply read by curl, then
  // the connection ends; a guest gone before the answer gets nothing.
  void guestRepliesReadByCurl() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
    OperatorStateProbe state;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, &state, [&] {
      QTcpSocket* socket = server.nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, &state, [&, socket] {
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        // The route is looked up in the raw request text, so one server answers both kinds of
        // fetch.
        if (request.contains("/json"))
          state.sendJsonReply(socket, 409, QJsonObject{{"status", "error"}, {"message", "Queue closed"}});
        else
          state.sendReply(socket, {200, "text/plain; charset=utf-8", "hello"});
      });
    });
    const auto fetch = [&](const char* route, QByteArray* trace) {
      // Without this the first request would still be in the buffer, and the second fetch would be
      // answered as /json as soon as any data came in.
      request.clear();
      QProcess curl;
      curl.start(QStringLiteral("curl"), {QStringLiteral("-sv"), QStringLiteral("--max-time"), QStringLiteral("5"),
                                          QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(route)});
      // Failures come back as the words "timeout" or "failed" in place of the body, so the
      // caller's comparison shows what went wrong.
      if (!QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 10000)) return QByteArray("timeout");
      *trace = curl.readAllStandardError();
      return curl.exitCode() == 0 ? curl.readAllStandardOutput() : QByteArray("failed");
    };
    QByteArray trace;
    // QJsonObject writes its keys sorted, so message comes before status although it was inserted
    // second; the whole body is 43 bytes.
    QCOMPARE(fetch("/json", &trace), QByteArray("{\"message\":\"Queue closed\",\"status\":\"error\"}"));
    for (const char* line : {"< HTTP/1.1 409 Conflict", "< Content-Type: application/json; charset=utf-8",
                             "< Content-Length: 43", "< Connection: close"})
      QVERIFY2(trace.contains(line), line);
    QCOMPARE(fetch("/text", &trace), QByteArray("hello"));
    QVERIFY(trace.contains("< Content-Type: text/plain; charset=utf-8"));
    QVERIFY(trace.contains("< Content-Length: 5"));

    // QPointer turns null when its object is deleted, so the call below receives a null socket.
    QPointer<QTcpSocket> gone = new QTcpSocket;
    delete gone.data();
    state.sendJsonReply(gone, 200, QJsonObject{{"status", "ok"}});  // nothing, no crash
  }

  // A new request list replaces the old one whole; its status line only
  // when it brings one; the old lookup table lives on while someone reads it.
  void requestListProjection() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
    OperatorStateProbe state;
    auto first = std::make_shared<const QHash<QString, QVariantMap>>(
        QHash<QString, QVariantMap>{{"r1", QVariantMap{{"title", "Waterloo"}}}});
    // A known text is set first so that an empty status in the projection can be seen to leave it
    // alone.
    state.setStatusText(QStringLiteral("before"));
    state.applyRemoteRequestProjection({{"Ada - Waterloo"}, {QVariantMap{{"id", "r1"}}}, first, QString(), false});
    QCOMPARE(state.remoteQueueRequests(), QStringList{"Ada - Waterloo"});
    QCOMPARE(state.remoteQueueRequestRows().size(), 1);
    QCOMPARE(state.status(), QStringLiteral("before"));
    // Comparing addresses shows that the state shares the table it was given and does not copy it.
    QCOMPARE(state.remoteRequestLookup().get(), first.get());

    // The weak pointer watches the table without keeping it alive. The test's own reference must
    // be dropped too, or the table could not expire once the second projection replaces it.
    const std::weak_ptr<const QHash<QString, QVariantMap>> held = first;
    first.reset();
    state.applyRemoteRequestProjection({{}, {}, nullptr, QStringLiteral("Remote request accepted"), true});
    QVERIFY(held.expired());
    QVERIFY(state.remoteQueueRequests().isEmpty());
    QVERIFY(state.remoteQueueRequestRows().isEmpty());
    QCOMPARE(state.status(), QStringLiteral("Remote request accepted"));
  }

  void searchCandidates() {
    Core core;
    // The guest search looks at file names.
    addSong(core.context, "ABBA - Dancing Queen.mp3", "Dancing Queen", "ABBA");
    addSong(core.context, "ABBA - Waterloo.mp3", "Waterloo", "ABBA");
    addSong(core.context, "Bruce Springsteen - Dancing in the Dark.mp3", "Dancing in the Dark", "Bruce Springsteen");
    const QList<RemoteQueueSearchCandidate> found = searchRemoteQueueCandidates(core.context, "dancing", 10);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).title, QStringLiteral("Dancing Queen"));
    QCOMPARE(found.at(0).artist, QStringLiteral("ABBA"));
    QVERIFY(found.at(0).songId > 0);
    QCOMPARE(found.at(1).title, QStringLiteral("Dancing in the Dark"));
    QCOMPARE(found.at(1).artist, QStringLiteral("Bruce Springsteen"));
    // Each row keeps its own artist, also where rows of one artist meet.
    addSong(core.context, "ABBA - Dancing Queen (Live).mp3", "Dancing Queen (Live)", "ABBA");
    QStringList artists;
    for (const RemoteQueueSearchCandidate& candidate : searchRemoteQueueCandidates(core.context, "dancing", 10))
      artists.append(candidate.artist);
    // The new ABBA row comes after the other artist's, so an artist carried over from a
    // neighbouring row would show up here.
    QCOMPARE(artists, (QStringList{"ABBA", "Bruce Springsteen", "ABBA"}));
    QCOMPARE(searchRemoteQueueCandidates(core.context, "dancing", 1).size(), 1);
    QVERIFY(searchRemoteQueueCandidates(nullptr, "dancing", 10).isEmpty());
  }

  // A library replaced on another thread while guests search: every answer
  // holds the rows of one library, never rows of both.
  void searchCandidatesDuringReplacement() {
    QTemporaryDir generations;
    // Writes an index folder of 60 tracks by one artist and returns its path, or an empty array if
    // a file cannot be opened. Both files are flushed and closed when the lambda returns, before
    // an import reads them.
    const auto writeGeneration = [&](const QString& name, const QString& artist) {
      const QString folder = generations.filePath(name);
      QDir().mkpath(folder);
      QFile manifest(QDir(folder).filePath("manifest.json"));
      QFile tracks(QDir(folder).filePath("tracks.tsv"));
      if (!manifest.open(QIODevice::WriteOnly) || !tracks.open(QIODevice::WriteOnly)) return QByteArray();
      manifest.write(R"({"mediaRoot":"/nonexistent-zarn-songs","schema":"zarn.fst-index.v1"})");
      tracks.write("ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n");
      // Each arg() call fills every place of the lowest marker. Row 7 of the old library becomes
      // ordinal 7, file "Old Band - Dancing Song 7.mp3", no cdg_rel, artist, title and an empty
      // provider, in the order of the header.
      for (int i = 0; i < 60; ++i)
        tracks.write(QStringLiteral("%1\t%2 - Dancing Song %1.mp3\t\t%2\tDancing Song %1\t\n").arg(i).arg(artist).toUtf8());
      return folder.toUtf8();
    };
    const QByteArray oldLibrary = writeGeneration("old", "Old Band");
    const QByteArray newLibrary = writeGeneration("new", "New Band");
    Core core;
    QCOMPARE(zarn_core_import_index_generation(core.context, oldLibrary.constData()), 60u);
    std::atomic_bool stop{false};
    std::thread replacer([&] {
      // The old library is already loaded, so round 0 brings in the new one and each later round
      // switches back or forth.
      for (int round = 0; !stop.load(); ++round)
        zarn_core_import_index_generation(core.context, (round % 2 == 0 ? newLibrary : oldLibrary).constData());
    });
    // Problems are counted here and checked only after the join. A failing QVERIFY returns from
    // the function, and destroying a thread that is still joinable ends the whole program.
    int mixed = 0, searches = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1500) {
      // The limit of 100 is above the 60 tracks of one library, so a whole answer has exactly 60
      // rows and surplus rows from a second library would show.
      const QList<RemoteQueueSearchCandidate> found = searchRemoteQueueCandidates(core.context, "dancing", 100);
      ++searches;
      if (found.size() != 60) ++mixed;
      for (const RemoteQueueSearchCandidate& candidate : found)
        if (candidate.artist != found.first().artist || !candidate.title.startsWith("Dancing Song ")) ++mixed;
    }
    stop.store(true);
    replacer.join();
    // Guards against an empty success: with hardly any searches, zero mixed answers would prove
    // nothing.
    QVERIFY(searches > 10);
    QCOMPARE(mixed, 0);
  }

  void favourites_data() {
    QTest::addColumn<int>("songId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("resolvedTitle");  // empty: not available
    // The core holds just three songs, so id 999 finds none and the path decides; the library's
    // title then replaces "old".
    QTest::addRow("gone id, path still there") << 999 << "fav-b.mp3" << "old" << "old" << "history" << "Waterloo";
    // Letter case and extra spaces do not matter in this match: "  dancing   QUEEN " finds
    // "Dancing Queen".
    QTest::addRow("account, by title and artist")
        << 0 << "" << "  dancing   QUEEN " << "abba" << "account" << "Dancing Queen";
    QTest::addRow("history without path is not searched") << 0 << "" << "Dancing Queen" << "ABBA" << "history" << "";
    QTest::addRow("account, other artist") << 0 << "" << "Dancing Queen" << "Cher" << "account" << "";
  }

  void favourites() {
    QFETCH(int, songId);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, source);
    QFETCH(QString, resolvedTitle);
    Core core;
    // The first and third songs share title and artist, so an account favourite has two matches
    // and must resolve to the one added first.
    const int first = addSong(core.context, "fav-a.mp3", "Dancing Queen", "ABBA");
    addSong(core.context, "fav-b.mp3", "Waterloo", "ABBA");
    addSong(core.context, "fav-c.mp3", "Dancing Queen", "ABBA");
    // An empty path is passed on as it is, since filePath would turn it into the path of the
    // folder.
    RemoteSingerFavoriteCandidate candidate{songId, path.isEmpty() ? path : songs_.filePath(path), title, artist,
                                            source, true};
    const RemoteSingerFavoriteCandidate resolved = resolveFavoriteCandidate(core.context, candidate);
    QCOMPARE(resolved.available, !resolvedTitle.isEmpty());
    // A favourite that cannot be resolved keeps the title it came with.
    QCOMPARE(resolved.title, resolvedTitle.isEmpty() ? title : resolvedTitle);
    if (source == QLatin1String("account") && resolved.available) QCOMPARE(resolved.songId, first);
  }

  void identityFields() {
    QVariantMap identity;
    // 200 characters go in and 160 are kept. The blank value after it must not overwrite the
    // stored one, so the size stays 160.
    putIdentityField(identity, "identityName", QString(200, QLatin1Char('n')));
    QCOMPARE(identity.value("identityName").toString().size(), 160);
    putIdentityField(identity, "identityName", QStringLiteral("  \n\t "));
    QCOMPARE(identity.value("identityName").toString().size(), 160);
    // Outer whitespace is removed and each inner run shrinks to one space.
    putIdentityField(identity, "identityEmail", QStringLiteral("  ann   @ host \n"));
    QCOMPARE(identity.value("identityEmail").toString(), QStringLiteral("ann @ host"));
  }
};

QTEST_MAIN(RequestServerHelpersTest)
#include "tst_request_server_helpers.moc"
