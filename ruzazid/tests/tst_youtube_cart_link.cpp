// Video cart links: which links name a video, the one stored form, the
// lookup address and the title text a lookup brings back.
#include <QUrlQuery>
#include <QtTest>

#include "music/youtube_cart_link.h"

using namespace zarn::qtquick;

// Checks the link functions as pure text rules, with tables for recognition and title cleaning.
// One video id runs through the file: it is taken out of many link shapes, turned into the stored
// form, read back from that form and then placed inside the lookup address. The functions share no
// state, so the slots can run in any order.
class YouTubeCartLinkTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty id in the second column means the link must not be taken for a video.
  void recognition_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("id");
    const QString id = QStringLiteral("dQw4w9WgXcQ");
    QTest::addRow("short link with a time") << "https://youtu.be/dQw4w9WgXcQ?t=42" << id;
    QTest::addRow("short link, second segment") << "https://youtu.be/dQw4w9WgXcQ/more" << "";
    // The id is found by its key, wherever it stands in the query.
    QTest::addRow("watch among other items") << "https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ&t=3" << id;
    QTest::addRow("watch path with a slash") << "https://www.youtube.com/watch/?v=dQw4w9WgXcQ" << "";
    QTest::addRow("bare domain") << "https://youtube.com/watch?v=dQw4w9WgXcQ" << id;
    QTest::addRow("mobile") << "https://m.youtube.com/watch?v=dQw4w9WgXcQ" << id;
    QTest::addRow("upper-case host") << "https://WWW.YouTube.com/watch?v=dQw4w9WgXcQ" << id;
    QTest::addRow("plain HTTP") << "http://www.youtube.com/watch?v=dQw4w9WgXcQ" << id;
    QTest::addRow("explicit port") << "https://www.youtube.com:8443/watch?v=dQw4w9WgXcQ" << "";
    QTest::addRow("user name") << "https://dj@www.youtube.com/watch?v=dQw4w9WgXcQ" << "";
    QTest::addRow("shorts") << "https://www.youtube.com/shorts/dQw4w9WgXcQ" << id;
    QTest::addRow("live") << "https://www.youtube.com/live/dQw4w9WgXcQ" << id;
    QTest::addRow("embed") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << id;
    // Ids have exactly 11 characters; this row is one short and the next one too long.
    QTest::addRow("shorts id of 10") << "https://www.youtube.com/shorts/dQw4w9WgXc" << "";
    QTest::addRow("id of 12") << "https://youtu.be/dQw4w9WgXcQQ" << "";
    QTest::addRow("id with a dot") << "https://youtu.be/dQw4w9WgX.Q" << "";
    // The host has to match as a whole; beginning with a known name is not enough.
    QTest::addRow("other host") << "https://www.youtube.com.evil.example/watch?v=dQw4w9WgXcQ" << "";
    QTest::addRow("other path") << "https://www.youtube.com/channel/dQw4w9WgXcQ" << "";
    QTest::addRow("other scheme") << "ftp://youtu.be/dQw4w9WgXcQ" << "";
    QTest::addRow("local file") << "file:///music/dQw4w9WgXcQ" << "";
  }

  void recognition() {
    QFETCH(QString, link);
    QFETCH(QString, id);
    QCOMPARE(parseYouTubeVideoId(QUrl(link)), id);
    // The text form must agree with the URL form on each link, including the refused ones.
    QCOMPARE(youTubeVideoIdOfSource(link), id);
  }

  void storedFormAndLookup() {
    const QString source = canonicalYouTubeSource(QStringLiteral("dQw4w9WgXcQ"));
    QCOMPARE(source, QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    QCOMPARE(youTubeVideoIdOfSource(source), QStringLiteral("dQw4w9WgXcQ"));
    const QUrl lookup = youTubeTitleLookupUrl(source);
    QCOMPARE(lookup.scheme(), QStringLiteral("https"));
    QCOMPARE(lookup.host(), QStringLiteral("www.youtube.com"));
    QCOMPARE(lookup.path(), QStringLiteral("/oembed"));
    const QUrlQuery query(lookup);
    // The stored link is itself a URL inside a query, so it is percent-encoded there and has to be
    // fully decoded before comparing.
    QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), source);
    QCOMPARE(query.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
    // The second argument replaces the service's address, port included.
    QCOMPARE(youTubeTitleLookupUrl(source, QUrl(QStringLiteral("http://127.0.0.1:9"))).authority(),
             QStringLiteral("127.0.0.1:9"));
  }

  void titles_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::addRow("white space collapsed") << "  A \t\n  B  " << "A B";
    QTest::addRow("only spaces") << "   " << "";
    // The literal is split because a hex escape takes in every hex digit that follows, and "B" is
    // one. Just the escape character goes; the printable "[31m" after it stays.
    QTest::addRow("controls dropped") << QString::fromUtf8("A\x07" "B\x1b[31mC") << "AB[31mC";
    QTest::addRow("bidirectional override dropped") << QString::fromUtf8("evil\u202Egnp.exe") << "evilgnp.exe";
    QTest::addRow("line separator is a space") << QString::fromUtf8("one\u2028two") << "one two";
    QTest::addRow("cut to 200") << QString(250, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
    const QString emoji = QString::fromUtf8("\U0001F3A4");
    // The emoji takes two UTF-16 units, so the first one fills positions 200 and 201. Cutting at
    // 200 would keep half of it, so the result stops at 199.
    QTest::addRow("no half character at the cut") << QString(199, QLatin1Char('x')) + emoji + emoji
                                                    << QString(199, QLatin1Char('x'));
  }

  void titles() {
    QFETCH(QString, raw);
    QFETCH(QString, clean);
    QCOMPARE(cleanYouTubeTitle(raw), clean);
  }
};

// Creates no application object, so the functions under test must work without one.
QTEST_APPLESS_MAIN(YouTubeCartLinkTest)
#include "tst_youtube_cart_link.moc"
