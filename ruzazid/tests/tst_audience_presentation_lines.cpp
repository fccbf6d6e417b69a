// The audience's lines and ticker: song titles without their artist, short
// names (graphemes kept whole), the up-next marquee's order and numbering,
// the audience language against the interface's (real lrelease catalogues),
// and the operator state's ticker over a real core's rotation.
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "audience/audience_presentation_lines.h"
#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using zarn::qtquick::UpcomingPerformance;
using zarn::qtquick::UpcomingPerformanceList;

namespace {

// Reaches into the operator state's inner members for the tests. The setters write those members
// directly, so none of them goes through a public setter with its checks, saving or signals; the
// readers expose inner results that the public lines do not show on their own.
class LinesProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  // Publishing is normally not reachable from a test; call this after direct writes when a test
  // depends on the published state.
  void refresh() { refreshPublishedState(); }
  void setState(int singerId, const QString& state) { singerStates_.insert(singerId, state); }
  void setStatus(const QString& status) { playbackStatus_ = status; }
  // The key is the singer's name in lower case, as accountNames() uses it, and the account id is
  // the key into the name directory.
  void linkAccount(const QString& key, const QString& account) {
    venueRemoteSingers_.insert(key, QVariantMap{{QStringLiteral("zarnAccountId"), account}});
  }
  // Key and directory belong together: the names count while the key equals venueKey(), and a
  // directory under another key is passed over, as accountNames() shows.
  void setNameDirectory(const QString& key, const QJsonObject& directory) {
    audienceNameDirectoryKey_ = key;
    audienceNameDirectory_ = directory;
  }
  QString venueKey() const { return profileVenueKey(); }
  QString formatted(const QString& name) const { return formatAudienceSingerName(name); }
  QString storedMarquee() const { return audienceMarqueeText_; }
  int nextSinger() const { return nextEligibleSingerId(); }
};

// The artist is optional, since most rows need a title from which nothing has to be cut.
UpcomingPerformance entry(int id, const QString& singer, const QString& title, const QString& artist = {}) {
  return {id, singer, title, artist};
}

}  // namespace

// Lets the list be a column of the marquee table, as addColumn and QFETCH go through Qt's
// meta-type system. The macro specialises a Qt template, so it has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(UpcomingPerformanceList)

class AudiencePresentationLinesTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  // The names come first because a QSettings made without arguments picks its store by them, and
  // later tests read back through such an object what the state has saved.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Audience Lines Test"));
    QVERIFY(home_.prepare());
  }

  void songTitles_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("expected");
    // An artist of five digits is taken for a catalogue number, so the title is cut after its
    // first separator: "0001" goes, while the second dash in "Song - Live" stays.
    QTest::newRow("numeric artist: after the first separator") << "0001 - Song - Live" << "12345" << "Song - Live";
    QTest::newRow("artist prefix, any case") << "Lantern Choir - Harbour Lights" << "lantern choir" << "Harbour Lights";
    QTest::newRow("artist suffix after a slash") << "Harbour Lights / Lantern Choir" << "Lantern Choir"
                                                 << "Harbour Lights";
    // "123" is too short for a catalogue number and is treated as an ordinary artist name. It does
    // not occur in the title, so nothing is cut.
    QTest::newRow("three digits are no catalogue number") << "Song - Artist" << "123" << "Song - Artist";
    // Nothing stands before the dash, so there is no prefix to remove and only the outer blank
    // goes.
    QTest::newRow("separator first is not a prefix") << " - Song" << "12345" << "- Song";
    // Cutting here would leave an empty title, so the whole text stays, dash included.
    QTest::newRow("nothing after the separator") << "Song -" << "12345" << "Song -";
    QTest::newRow("double dash") << "Band -- Tune" << "Band" << "Tune";
    // The artist's name does end the title, but it follows "by" and not a separator, so it is part
    // of the title.
    QTest::newRow("artist elsewhere stays") << "Tune by Band" << "Band" << "Tune by Band";
    QTest::newRow("no artist, trimmed") << "  Tune  " << "" << "Tune";
  }
  void songTitles() {
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, expected);
    QCOMPARE(zarn::qtquick::audienceSongTitle(entry(1, "A", title, artist)), expected);
  }

  void shortNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The first word stays whole, the middle one is dropped, and the last gives its first letter
    // in upper case: "doe" becomes "D".
    QTest::newRow("three words") << "Jane Mary doe" << "Jane D";
    QTest::newRow("one word") << "Cher" << "Cher";
    QTest::newRow("runs of blanks") << "  Ana \t  lopez " << "Ana L";
    // The last word starts with "e" and a separate combining accent, two code points that read as
    // one letter. Taking a single QChar would lose the accent; the expected text has the
    // upper-case E with its mark.
    QTest::newRow("combining mark kept with its letter") << QString::fromUtf8("Zo\u00eb e\u0301mile")
                                                         << QString::fromUtf8("Zo\u00eb E\u0301");
    // The woman, the joiner and the microphone make one visible sign out of five UTF-16 units. A
    // cut after the first unit would leave half a surrogate pair; here the whole sign stays and
    // "star" goes.
    QTest::newRow("emoji sequence kept whole")
        << QString::fromUtf8("Max \U0001F469\u200D\U0001F3A4star") << QString::fromUtf8("Max \U0001F469\u200D\U0001F3A4");
  }
  void shortNames() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(zarn::qtquick::shortAudienceSingerName(name), expected);
  }

  void upNextMarquee_data() {
    QTest::addColumn<UpcomingPerformanceList>("entries");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    const UpcomingPerformanceList abc{entry(1, "A", "Song A"), entry(2, "B", "Song B"), entry(3, "C", "Song C")};
    // The start is a singer's id and not an index: 2 finds Bob's place "B", then the list goes
    // round to A. Five items are asked for, but the round ends once the three singers have been
    // shown. The first item has no number, so numbering begins with "2.".
    QTest::newRow("from the next singer, around") << abc << 2 << 5 << "Up next: B: Song B | 2. C: Song C | 3. A: Song A";
    QTest::newRow("unknown start begins at the top") << abc << 9 << 2 << "Up next: A: Song A | 2. B: Song B";
    QTest::newRow("one item carries no number") << abc << 3 << 1 << "Up next: C: Song C";
    // Both songs of singer 1 are in the list; the first one stands for the singer and "Two" is
    // left out. Numbers count the items shown, so B is 2 and not 3.
    QTest::newRow("a singer once") << UpcomingPerformanceList{entry(1, "A", "One"), entry(1, "A", "Two"),
                                                              entry(2, "B", "Three")}
                                   << 1 << 5 << "Up next: A: One | 2. B: Three";
    // With no entries the marquee shows a prompt, so the ticker still has text to run.
    QTest::newRow("nobody") << UpcomingPerformanceList{} << 0 << 5 << "Up next: add singers to the queue";
  }
  void upNextMarquee() {
    QFETCH(UpcomingPerformanceList, entries);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(zarn::qtquick::composeAudienceUpNextMarquee(entries, start, count, QStringLiteral("en")), expected);
  }

  void linesNeverEmpty() {
    using namespace zarn::qtquick;
    // Without a title the singer's name is not used at all; the line falls back to the ready text.
    QCOMPARE(composeAudienceNowPlayingLine({}, "Alice", "en"), QStringLiteral("Ready for the next singer"));
    QCOMPARE(composeAudienceNowPlayingLine("Tune", "Alice & Bob", "en"), QStringLiteral("Tune - Alice & Bob"));
    QCOMPARE(composeAudienceNowPlayingLine("Tune", {}, "en"), QStringLiteral("Tune"));
    QCOMPARE(composeAudienceUpNextLine({}, "en"), QStringLiteral("No queued songs"));
    // Singer and title each have their own placeholder, so an entry with neither still reads as a
    // full line.
    QCOMPARE(composeAudienceUpNextLine({entry(1, {}, {})}, "en"), QStringLiteral("Up next: Singer - Untitled"));
    // The artist prefix is cut here too, as in audienceSongTitle(): "Band - Tune" by "Band" shows
    // as "Tune".
    QCOMPARE(composeAudienceUpNextLine({entry(1, "Bo", "Band - Tune", "Band")}, "en"),
             QStringLiteral("Up next: Bo - Tune"));
  }

  // The interface runs in French; the audience may read another language.
  void audienceLanguageAgainstTheInterface() {
    QTranslator interface;
    QVERIFY(interface.load(QStringLiteral(":/i18n/zarn_fr_CA.qm")));
    // From here on, text translated through the application comes out in French. The named
    // languages below must not be affected by that; "follow" must be.
    QCoreApplication::installTranslator(&interface);
    using zarn::qtquick::composeAudienceUpNextLine;
    // English has to be asked for by name and still win over the installed French translator.
    QCOMPARE(composeAudienceUpNextLine({}, "en"), QStringLiteral("No queued songs"));
    QCOMPARE(composeAudienceUpNextLine({}, "follow"), QStringLiteral("Aucune chanson en attente"));
    QCOMPARE(composeAudienceUpNextLine({}, "es_MX"), QStringLiteral("No hay canciones en espera"));
    // Back and forth: each switch loads its own catalogue again.
    QCOMPARE(composeAudienceUpNextLine({}, "fr_CA"), QStringLiteral("Aucune chanson en attente"));
    QCOMPARE(composeAudienceUpNextLine({}, "es_MX"), QStringLiteral("No hay canciones en espera"));
    // A language without a catalogue reads the English source.
    QCOMPARE(composeAudienceUpNextLine({}, "de"), QStringLiteral("No queued songs"));
    // The prefix is translated as well. Three items are allowed but one singer exists, so the item
    // carries no number.
    QCOMPARE(zarn::qtquick::composeAudienceUpNextMarquee({entry(1, "A", "T")}, 1, 3, "es_MX"),
             QStringLiteral("Sigue: A: T"));
    // Must come before the last check: "follow" reads whatever the application has installed, and
    // with the translator gone it is back at the English source.
    QCoreApplication::removeTranslator(&interface);
    QCOMPARE(composeAudienceUpNextLine({}, "follow"), QStringLiteral("No queued songs"));
  }

  // Singers A (on stage), B and C with songs, D away, E without a song.
  void tickerFollowsTheRotation() {
    QVERIFY(home_.prepare());
    LinesProbe state;
    zarn_core* core = state.core();
    QVERIFY(core != nullptr);
    // The artist is part of the title on purpose; the ticker is expected to show it as "Alice:
    // One".
    const int s1 = zarn_core_add_song(core, "/media/one.mp3", "Band - One", "Band", "MP3");
    const int s2 = zarn_core_add_song(core, "/media/two.mp3", "Two", "", "MP3");
    const int s3 = zarn_core_add_song(core, "/media/three.mp3", "Three", "", "MP3");
    const int a = zarn_core_add_singer(core, "Alice");
    const int b = zarn_core_add_singer(core, "Bob");
    const int c = zarn_core_add_singer(core, "Cara Lee");
    const int d = zarn_core_add_singer(core, "Dee");
    zarn_core_add_singer(core, "Eve");
    // Alice gets the song twice: one is for the advance below, the other keeps her in the ticker
    // while she is on stage.
    zarn_core_enqueue_for_singer(core, s1, a);
    zarn_core_enqueue_for_singer(core, s1, a);
    zarn_core_enqueue_for_singer(core, s2, b);
    zarn_core_enqueue_for_singer(core, s3, c);
    zarn_core_enqueue_for_singer(core, s3, d);
    // Dee has a song queued like the others, so her state alone is what keeps her out of the
    // ticker.
    state.setState(d, QStringLiteral("Away"));
    state.setAudienceMarqueeSingerCount(5);
    QCOMPARE(zarn_core_advance_for_singer(core, a), 1);
    state.setStatus(QStringLiteral("playing"));

    // The walk puts the singer on stage last; the marquee starts at the
    // rotation plan's next singer and goes round.
    const QList<int> walk{b, c, a};
    // Builds the expected ticker from items listed in the order of walk, since an index found in
    // walk is used on items. With Cara as the next singer the start is 1, which gives Cara, "2."
    // Alice, "3." Bob.
    const auto expected = [&](const QStringList& items) {
      // indexOf gives -1 for a singer who is not in the walk; the lower bound turns that into a
      // start at the top.
      const qsizetype start = std::max<qsizetype>(0, walk.indexOf(state.nextSinger()));
      QStringList ordered;
      for (qsizetype n = 0; n < items.size(); ++n) {
        const QString item = items.at((start + n) % items.size());
        ordered << (n == 0 ? item : QStringLiteral("%1. %2").arg(n + 1).arg(item));
      }
      return QStringLiteral("Up next: ") + ordered.join(QStringLiteral(" | "));
    };
    QCOMPARE(state.audienceMarqueeText(),
             "Welcome to Zarn | " + expected({"Bob: Two", "Cara Lee: Three", "Alice: One"}));
    state.setAudienceSingerNameFormat(QStringLiteral("short"));
    // Blanks alone count as no custom text, so the ticker starts with "Up next: " and no stray
    // separator comes before it.
    state.setAudienceMarqueeText(QStringLiteral("  "));
    QCOMPARE(state.audienceMarqueeText(), expected({"Bob: Two", "Cara L: Three", "Alice: One"}));
    // Stopped: nobody is on stage, the rotation's own order stands.
    state.setStatus(QStringLiteral("stopped"));
    // With one item and no custom text there is nothing to join, so the separator must be missing.
    // Which singer is shown is left open here.
    state.setAudienceMarqueeSingerCount(1);
    QVERIFY(state.audienceMarqueeText().startsWith(QStringLiteral("Up next: ")));
    QVERIFY(!state.audienceMarqueeText().contains(QStringLiteral(" | ")));
    // "Skipped" takes a singer out just as "Away" does. With Dee already away, Alice is the one
    // left, although five items are allowed.
    state.setState(b, QStringLiteral("Skipped"));
    state.setState(c, QStringLiteral("Away"));
    state.setAudienceMarqueeSingerCount(5);
    QCOMPARE(state.audienceMarqueeText(), QStringLiteral("Up next: Alice: One"));
  }

  void customTextIsStoredTrimmedAndCut() {
    QVERIFY(home_.prepare());
    LinesProbe state;
    QSignalSpy presentation(&state, &LinesProbe::audiencePresentationChanged);
    // One blank and 599 letters make 600 characters. The 511 expected below show the order: cut to
    // 512 first, then trim the leading blank. Trimming first would have left 512 letters.
    const QString text = QStringLiteral(" ") + QString(599, QLatin1Char('x'));
    state.setAudienceMarqueeText(text);
    QCOMPARE(state.storedMarquee(), QString(511, QLatin1Char('x')));
    QCOMPARE(state.status(), QStringLiteral("Audience marquee updated"));
    QCOMPARE(presentation.count(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("audience/marqueeText")).toString(), state.storedMarquee());
    QCOMPARE(state.audienceMarqueeText(), state.storedMarquee() + " | Up next: add singers to the queue");
    // The same raw text leads to the same stored text, so the second call must not signal again.
    state.setAudienceMarqueeText(text);
    QCOMPARE(presentation.count(), 1);
  }

  void languageAndFormatSetters() {
    QVERIFY(home_.prepare());
    LinesProbe state;
    QSignalSpy language(&state, &LinesProbe::audienceLanguageChanged);
    QSignalSpy marquee(&state, &LinesProbe::audienceMarqueeChanged);
    // A language without a catalogue is refused and one already held is no change, so neither call
    // may signal.
    state.setAudienceLanguage(QStringLiteral("de"));
    state.setAudienceLanguage(QStringLiteral("follow"));
    state.setAudienceSingerNameFormat(QStringLiteral("Short"));
    QCOMPARE(language.count(), 0);
    QCOMPARE(marquee.count(), 0);
    QCOMPARE(state.audienceLanguage(), QStringLiteral("follow"));
    state.setAudienceLanguage(QStringLiteral("es_MX"));
    QCOMPARE(language.count(), 1);
    QVERIFY(marquee.count() > 0);
    // How often the marquee signals is left open; what counts is that the number grows after the
    // next setter.
    const qsizetype marqueeBefore = marquee.count();
    QCOMPARE(QSettings().value(QStringLiteral("application/audienceLanguage")).toString(), QStringLiteral("es_MX"));
    QCOMPARE(state.audienceQrPrompt(), QString::fromUtf8("BUSCA TU CANCIÓN"));
    QCOMPARE(state.audienceUpNextLine(), QStringLiteral("No hay canciones en espera"));
    state.setAudienceSingerNameFormat(QStringLiteral("full"));
    QVERIFY(marquee.count() > marqueeBefore);
    QCOMPARE(QSettings().value(QStringLiteral("application/audienceSingerNameFormat")).toString(),
             QStringLiteral("full"));
  }

  // A guest with an online account shows the service's names, and never the
  // typed full name when the service gave none.
  void accountNames() {
    QVERIFY(home_.prepare());
    LinesProbe state;
    state.setAudienceSingerNameFormat(QStringLiteral("full"));
    // Without an account the full format gives the name just as typed, lower-case "doe" included.
    QCOMPARE(state.formatted(QStringLiteral("Jane Mary doe")), QStringLiteral("Jane Mary doe"));
    state.linkAccount(QStringLiteral("jane mary doe"), QStringLiteral("acct-1"));
    state.linkAccount(QStringLiteral("kim park"), QStringLiteral("acct-2"));
    // The account is linked but no names have come yet, so the short form stands in for the typed
    // name. The link was made under a lower-case key, so the lookup ignores case.
    QCOMPARE(state.formatted(QStringLiteral("Jane Mary doe")), QStringLiteral("Jane D"));
    // The second account has no "full" entry on purpose: its "display" name is then used even in
    // the full format.
    const QJsonObject directory{{"acct-1", QJsonObject{{"display", "JD"}, {"full", "Jane M. Doe"}}},
                                {"acct-2", QJsonObject{{"display", "Kimmy"}}}};
    // A directory fetched for another venue must not lend its names, so the short form stays until
    // the key matches.
    state.setNameDirectory(QStringLiteral("another|venue"), directory);
    QCOMPARE(state.formatted(QStringLiteral("Jane Mary doe")), QStringLiteral("Jane D"));
    state.setNameDirectory(state.venueKey(), directory);
    QCOMPARE(state.formatted(QStringLiteral("Jane Mary doe")), QStringLiteral("Jane M. Doe"));
    QCOMPARE(state.formatted(QStringLiteral("Kim Park")), QStringLiteral("Kimmy"));
  }
};

// Creates the application object before the test slots run; the translator test installs into it.
// The .moc include below is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
QTEST_MAIN(AudiencePresentationLinesTest)
#include "tst_audience_presentation_lines.moc"
