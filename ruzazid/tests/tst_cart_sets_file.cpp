// The soundboard's stored state: the sets file read and written (and read
// back by Python's json), the built-in carts and their cache copies, the
// soundboard folder's carts, and the rules that keep a sets file from ever
// being lost or written in a form that would not load again.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "music/cart_sets_file.h"

using namespace zarn::qtquick;

namespace {

// Builds sets documents as JSON and sends them through the cart sets parser, serialiser and
// writer, with Python's json as a second reader and writer. The helpers check nothing, so a row
// can hold a blank name or an empty path. Serialised text is parsed again with kNoCopies, which
// shows the stored paths rather than cache copies. The slots share one temporary folder, and
// initTestCase has to name it in the environment before a slot asks for the soundboard folder or a
// cache copy. Slots that write a sets file use paths of their own, since defaultCarts expects none
// at the standard place.
QByteArray document(const QJsonArray& sets, const QJsonValue& selected = 0) {
  QJsonObject root{{QStringLiteral("sets"), sets}};
  // Undefined is how a row asks for a document without the key; any other value, of whatever JSON
  // type, is written as given.
  if (!selected.isUndefined()) root.insert(QStringLiteral("selected"), selected);
  return QJsonDocument(root).toJson();
}

// Without clips the key still holds an empty array, so a set made from a name alone is complete
// and loads.
QJsonObject set(const QString& name, const QJsonArray& clips = {}) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("clips"), clips}};
}

QJsonObject cart(const QString& name, const QString& path) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("path"), path}};
}

// Acts as a resolver whose copy fails for every cart: the null string makes the parser keep the
// path it read, so results do not depend on the cache.
const CartResolver kNoCopies = [](const QString&) { return QString(); };

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // WriteOnly empties an existing file first, and the file is closed on return, so the next reader
  // sees just these bytes. Opening does not create folders; a missing one has to be made before
  // the call.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both read as empty, so a comparison proves something only
// against content that is not empty.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns what the script printed, or a text starting with "python failed: ". Callers whose script
// prints nothing expect an empty result and the others compare the exact output, so a failure
// breaks either kind of check.
QString runPython(const QString& script, const QStringList& arguments) {
  QProcess python;
  // The script reaches the interpreter without a shell, so its quotes need no further escaping.
  // After -c the first of the arguments is sys.argv[1].
  python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
  // The wait is false after 20 seconds and also when python3 cannot be started. A failed assert
  // inside a script shows up here as a non-zero exit code.
  if (!python.waitForFinished(20000) || python.exitCode() != 0)
    return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

}  // namespace

// root_ lives as long as the test object and removes its whole tree at the end, so files left by
// one slot are still there for the slots after it.
class CartSetsFileTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    // Qt Test runs this slot before the others. Without the variable the folder lookups would not
    // lead into root_, which the slots below check by comparing paths with it.
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", root_.path().toLocal8Bit());
  }

  // Qt Test feeds these rows to parsing(), one call for each. Where valid is false, the selected
  // index and the names are only fillers, because parsing() returns before it compares them.
  void parsing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("setNames");
    const QJsonArray three{set("A"), set("B"), set("C")};
    // An index past the end is pulled back to the last set: 7 with three sets gives 2.
    QTest::addRow("selected beyond the sets") << document(three, 7) << true << 2 << QStringList{"A", "B", "C"};
    QTest::addRow("negative selected") << document(three, -4) << true << 0 << QStringList{"A", "B", "C"};
    // Text is not converted: "2" would be a usable index here, yet the result is 0.
    QTest::addRow("text selected") << document(three, QStringLiteral("2")) << true << 0 << QStringList{"A", "B", "C"};
    QTest::addRow("missing selected") << document(three, QJsonValue::Undefined) << true << 0
                                      << QStringList{"A", "B", "C"};
    // Set names are compared with case, so these two count as different and both load.
    QTest::addRow("names differ only in case") << document({set("Party"), set("party")}) << true << 0
                                               << QStringList{"Party", "party"};
    QTest::addRow("names trimmed") << document({set("  Show ")}) << true << 0 << QStringList{"Show"};
    QTest::addRow("empty clips") << document({set("Empty")}) << true << 0 << QStringList{"Empty"};
    // Trimming comes before the duplicate check: " Party " becomes "Party" and collides with the
    // first set.
    QTest::addRow("names differ only in spaces") << document({set("Party"), set(" Party ")}) << false << 0
                                                 << QStringList{};
    QTest::addRow("blank set name") << document({set("   ")}) << false << 0 << QStringList{};
    // A valid document has at least one set, so index 0 can be used whenever valid is true.
    QTest::addRow("no sets") << document({}) << false << 0 << QStringList{};
    QTest::addRow("clips not an array")
        << document({QJsonObject{{"name", "A"}, {"clips", "x"}}}) << false << 0 << QStringList{};
    QTest::addRow("cart name of spaces") << document({set("A", {cart("  ", "/a.mp3")})}) << false << 0
                                         << QStringList{};
    QTest::addRow("cart without path") << document({set("A", {cart("a", "")})}) << false << 0 << QStringList{};
    // The first set alone would load; the empty path in the second refuses the document as a whole
    // instead of dropping one cart or one set.
    QTest::addRow("one bad cart spoils all")
        << document({set("A", {cart("a", "/a.mp3")}), set("B", {cart("b", "")})}) << false << 0 << QStringList{};
    QTest::addRow("malformed JSON") << QByteArray("{\"sets\": [") << false << 0 << QStringList{};
    // This is well-formed JSON, so it is the check on the root's type that refuses it, not the
    // JSON parser.
    QTest::addRow("not an object") << QByteArray("[1]") << false << 0 << QStringList{};
  }

  void parsing() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, selected);
    QFETCH(QStringList, setNames);
    const CartSetsDocument parsed = parseCartSets(bytes, kNoCopies);
    QCOMPARE(parsed.valid, valid);
    if (!valid) return;
    QCOMPARE(parsed.selected, selected);
    QCOMPARE(parsed.setNames, setNames);
  }

  // Cart names are kept exactly as written; paths untouched.
  void cartNamesKeepTheirSpaces() {
    const CartSetsDocument parsed =
        parseCartSets(document({set("A", {cart(" b ", "/x/b.mp3"), cart("c", "relative.wav")})}), kNoCopies);
    QVERIFY(parsed.valid);
    // Names and paths are parallel lists with one inner list for each set: clip 0 of set 0 is " b
    // " here and "/x/b.mp3" below.
    QCOMPARE(parsed.clipNames, QList<QStringList>{(QStringList{" b ", "c"})});
    QCOMPARE(parsed.clipPaths, QList<QStringList>{(QStringList{"/x/b.mp3", "relative.wav"})});
  }

  // A built-in plays from its cache copy but is stored by resource path;
  // when no copy can be made the resource path stays, so a save never
  // writes an empty source and the file keeps loading.
  void builtinsStoredByResourcePath() {
    const QString resource = QStringLiteral(":/soundboard/applause.mp3");
    const QString copy = materializeBuiltinCart(resource);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy.startsWith(root_.path()));
    QCOMPARE(QFileInfo(copy).size(), QFile(resource).size());

    const QByteArray saved = document({set("A", {cart("Applause", resource)})});
    // The same saved bytes are parsed twice: this resolver turns the resource path into the cache
    // path, while the failing one below leaves it as stored.
    QCOMPARE(parseCartSets(saved, &materializeBuiltinCart).clipPaths.at(0).at(0), copy);
    const CartSetsDocument failed = parseCartSets(saved, kNoCopies);
    QVERIFY(failed.valid);
    QCOMPARE(failed.clipPaths.at(0).at(0), resource);

    // A local file of the same name elsewhere keeps its own path.
    const QString local = root_.filePath(QStringLiteral("elsewhere/applause.mp3"));
    QVERIFY(QDir().mkpath(QFileInfo(local).path()));
    QVERIFY(writeFile(local, "x"));
    // Each pair is a source path and the path expected in the file. The copy goes back to its
    // resource, the resource stays, and the local file stays although its file name is the
    // built-in's, so the name alone must not decide.
    for (const auto& [source, stored] : {std::pair{copy, resource}, std::pair{resource, resource},
                                         std::pair{local, local}}) {
      const QByteArray bytes =
          serializeCartSets({"A"}, {{"Applause"}}, {{source}}, 0, &materializeBuiltinCart);
      // Parsing with kNoCopies matters here: a working resolver would turn the resource path into
      // the cache path again and hide what was written.
      const CartSetsDocument back = parseCartSets(bytes, kNoCopies);
      QVERIFY(back.valid);
      QCOMPARE(back.clipPaths.at(0).at(0), stored);
    }
    // Nothing that would not read back is ever serialised.
    QVERIFY(serializeCartSets({"A"}, {{"Applause"}}, {{QString()}}, 0, &materializeBuiltinCart).isEmpty());
    // A blank set name is refused on the way out as it is on the way in; empty bytes are the sign
    // of refusal.
    QVERIFY(serializeCartSets({" "}, {{}}, {{}}, 0, &materializeBuiltinCart).isEmpty());
  }

  // Works on the bell, not on the applause cart whose copy is checked above, because it overwrites
  // the cached file on purpose.
  void cacheCopiesReusedOnlyAtEqualSize() {
    const QString resource = QStringLiteral(":/soundboard/bell.mp3");
    const QString copy = materializeBuiltinCart(resource);
    QVERIFY(!copy.isEmpty());
    // Equal size: reused as it is, without comparing content.
    QByteArray same(QFile(resource).size(), 'z');
    // The filler has the resource's length but other content, so finding it unchanged after the
    // next call proves that nothing was copied again.
    QVERIFY(writeFile(copy, same));
    QCOMPARE(materializeBuiltinCart(resource), copy);
    QCOMPARE(readFile(copy), same);
    // Another size: written again from the resource.
    QVERIFY(writeFile(copy, "stale"));
    QCOMPARE(materializeBuiltinCart(resource), copy);
    QFile original(resource);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(readFile(copy), original.readAll());
    // An unknown resource and an ordinary path both give an empty string, the same answer a
    // resolver gives when a copy fails.
    QVERIFY(materializeBuiltinCart(QStringLiteral(":/soundboard/missing.mp3")).isEmpty());
    QVERIFY(materializeBuiltinCart(QStringLiteral("/etc/hostname")).isEmpty());
  }

  void defaultCarts() {
    // The test never creates this folder itself; it has to exist by the time the call returns, as
    // the writes below depend on it.
    const QString folder = soundboardFolder();
    QCOMPARE(folder, root_.filePath(QStringLiteral("custom-soundboard")));
    QVERIFY(QFileInfo(folder).isDir());
    for (const char* name : {"air-horn_long.mp3", "intro.final.wav", "Zed.FLAC", "notes.txt", "beta.ogg"})
      QVERIFY(writeFile(QDir(folder).filePath(QString::fromLatin1(name)), "x"));
    // The link has a playable suffix and a real target, yet it must not appear in the list;
    // otherwise beta.ogg would be offered twice.
    QVERIFY(QFile::link(QDir(folder).filePath(QStringLiteral("beta.ogg")),
                        QDir(folder).filePath(QStringLiteral("alias.mp3"))));
    const QString setsFile = soundboardSetsFilePath();
    QCOMPARE(setsFile, root_.filePath(QStringLiteral("soundboard-sets.json")));

    const DefaultCartSource carts = collectDefaultCarts(folder, setsFile, &materializeBuiltinCart, {});
    // 20 built-ins plus four of the folder's six entries: notes.txt is no media file and alias.mp3
    // is a link.
    QCOMPARE(carts.names.size(), 24);
    QCOMPARE(carts.names.mid(0, 3), (QStringList{"Applause", "Big Cheer", "Crowd Laugh"}));
    // Folder carts follow the built-ins from index 20. Hyphens and underscores become spaces and
    // only the last suffix goes, so "intro.final" keeps its dot. The order ignores case: by
    // character code "Zed" would come first.
    QCOMPARE(carts.names.mid(20), (QStringList{"air horn long", "beta", "intro.final", "Zed"}));
    QCOMPARE(carts.paths.at(20), QDir(folder).filePath(QStringLiteral("air-horn_long.mp3")));
    for (const QString& path : carts.paths.mid(0, 20)) QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // No sets file exists at this path yet, and that counts as no saved sets rather than as an
    // error.
    QVERIFY(carts.savedSets.isEmpty());

    // Built-ins whose copy fails keep their resource path; a cancel stops the walk.
    const DefaultCartSource uncopied = collectDefaultCarts(folder, setsFile, kNoCopies, {});
    QCOMPARE(uncopied.paths.at(0), QStringLiteral(":/soundboard/applause.mp3"));
    // The callback answers false three times and true on the fourth poll. Three names in the
    // result mean one poll before each cart, with the carts gathered so far kept.
    int polls = 0;
    const DefaultCartSource stopped =
        collectDefaultCarts(folder, setsFile, kNoCopies, [&polls] { return ++polls > 3; });
    QCOMPARE(stopped.names.size(), 3);
    for (const char* name : {"air-horn_long.mp3", "intro.final.wav", "Zed.FLAC", "notes.txt", "beta.ogg", "alias.mp3"})
      QFile::remove(QDir(folder).filePath(QString::fromLatin1(name)));
  }

  // The reading limit is exact: a file of 1 MiB loads, one byte more does not.
  void savedSetsReadingLimit() {
    const QString path = root_.filePath(QStringLiteral("limit/soundboard-sets.json"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The padding is the limit less the length of the document with an empty pad. This comes out
    // exact because the text is plain ASCII, where one character is one byte and x needs no
    // escape.
    const QString written = runPython(QStringLiteral(R"(
import json, sys
path, size = sys.argv[1], int(sys.argv[2])
doc = {"selected": 0, "sets": [{"name": "A", "clips": [{"name": "a", "path": "/a.mp3"}]}], "pad": ""}
doc["pad"] = "x" * (size - len(json.dumps(doc)))
data = json.dumps(doc).encode()
assert len(data) == size
open(path, "wb").write(data)
print(len(data)))"),
                                      {path, QString::number(kCartSetsFileLimit)});
    QCOMPARE(written, QString::number(kCartSetsFileLimit));
    // savedSets has the full length of the file, padding included, so it holds the content as read
    // and not a rewritten form.
    QCOMPARE(collectDefaultCarts({}, path, kNoCopies, {}).savedSets.size(), kCartSetsFileLimit);
    // A trailing space leaves the JSON valid, so only the size can be the reason for the refusal
    // that follows.
    QVERIFY(runPython(QStringLiteral("import sys; open(sys.argv[1], 'ab').write(b' ')"), {path}).isEmpty());
    QVERIFY(collectDefaultCarts({}, path, kNoCopies, {}).savedSets.isEmpty());
  }

  // What Python writes by hand (repeated or blank names) is refused whole.
  void pythonWrittenFiles_data() {
    QTest::addColumn<QString>("sets");
    QTest::addColumn<bool>("valid");
    QTest::addRow("repeated") << R"([{"name": "A", "clips": []}, {"name": "A", "clips": []}])" << false;
    QTest::addRow("blank") << R"([{"name": "", "clips": []}])" << false;
    // ensure_ascii=False in the script below puts these letters into the file as raw UTF-8, not as
    // escapes.
    QTest::addRow("unicode") << R"([{"name": "Fête", "clips": [{"name": "Ünïcode", "path": "/m/é.mp3"}]}])"
                             << true;
  }

  void pythonWrittenFiles() {
    QFETCH(QString, sets);
    QFETCH(bool, valid);
    const QString path = root_.filePath(QStringLiteral("python.json"));
    // Python parses the row's text before writing it, so a typing error in a row fails here and is
    // not mistaken for a refusal by our parser. The script prints nothing, hence the test for an
    // empty result.
    QVERIFY(runPython(QStringLiteral("import json, sys; open(sys.argv[1], 'w', encoding='utf-8')"
                                     ".write(json.dumps({'sets': json.loads(sys.argv[2]), 'selected': 0},"
                                     " ensure_ascii=False))"),
                      {path, sets})
                .isEmpty());
    QCOMPARE(parseCartSets(readFile(path), kNoCopies).valid, valid);
  }

  // Our file as Python's json reads it: exactly the keys, sorted, indented
  // by four spaces.
  void writtenFileReadByPython() {
    // Nothing here creates the "written" folder, so the save has to do it.
    const QString path = root_.filePath(QStringLiteral("written/soundboard-sets.json"));
    // The second set has no carts and is the selected one, which shows that an empty set survives
    // and that the index is stored as given.
    const QByteArray bytes =
        serializeCartSets({"Main", "Fête"}, {{"Applause", "Mine"}, {}},
                          {{":/soundboard/applause.mp3", "/music/mine.mp3"}, {}}, 1, &materializeBuiltinCart);
    QVERIFY(!bytes.isEmpty());
    const QVariantMap result = writeCartSetsFile(path, bytes);
    QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
    // The hook receives the pairs in file order, before a dict is built, so it can check the
    // sorting at every level. A failed assert ends Python with an error, and the report then
    // differs from the expected line.
    const QString report = runPython(QStringLiteral(R"(
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
def pairs(items):
    keys = [k for k, _ in items]
    assert keys == sorted(keys), keys
    return dict(items)
doc = json.loads(text, object_pairs_hook=pairs)
assert set(doc) == {"selected", "sets"}, doc.keys()
assert all(set(s) == {"clips", "name"} for s in doc["sets"])
assert all(set(c) == {"name", "path"} for s in doc["sets"] for c in s["clips"])
for line in text.splitlines():
    indent = len(line) - len(line.lstrip(" "))
    assert indent % 4 == 0 and "\t" not in line, repr(line)
assert text.splitlines()[1].startswith('    "selected"'), text
print(doc["selected"], [s["name"] for s in doc["sets"]], doc["sets"][0]["clips"][0]["path"]))"),
                                     {path});
    QCOMPARE(report, QStringLiteral("1 ['Main', 'Fête'] :/soundboard/applause.mp3"));
  }

  // Our text is exactly what Python's json.dumps(indent=4, sort_keys=True)
  // writes for the same document, escapes included.
  void writtenTextMatchesPython() {
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the "be" of "bell" would become part of it. Quote, backslash, tab and the control
    // character need escapes; the rest must stay raw.
    const QStringList names{QString::fromUtf8("Quote \" back\\slash\ttab\x07" "bell \u2028 é 🎤"), QStringLiteral("Empty")};
    const QByteArray bytes = serializeCartSets(names, {{names.at(0), QStringLiteral("b")}, {}},
                                               {{QStringLiteral("/m/\"odd\".mp3"), QStringLiteral("/m/b.mp3")}, {}}, 1,
                                               kNoCopies);
    const QString path = root_.filePath(QStringLiteral("exact.json"));
    // Written with the plain helper so that the comparison covers the serialiser's bytes alone,
    // without the rules of writeCartSetsFile.
    QVERIFY(writeFile(path, bytes));
    const CartSetsDocument back = parseCartSets(bytes, kNoCopies);
    QVERIFY(back.valid);
    QCOMPARE(back.setNames.at(0), names.at(0));
    QCOMPARE(back.clipPaths.at(0).at(0), QStringLiteral("/m/\"odd\".mp3"));
    // Python loads our text and dumps it again; the trailing newline is added because json.dumps
    // writes none.
    QCOMPARE(runPython(QStringLiteral("import json, sys; text = open(sys.argv[1], encoding='utf-8').read();"
                                      " print(text == json.dumps(json.loads(text), indent=4, sort_keys=True,"
                                      " ensure_ascii=False) + '\\n')"),
                       {path}),
             QStringLiteral("True"));
  }

  // An existing file that would not load again is kept under a dated name
  // before a save replaces it; a document over the reading limit is never
  // written; failures leave the file as it was.
  void setsFileNeverLost() {
    const QString folder = root_.filePath(QStringLiteral("keep"));
    // A folder of its own, so that the listing further down shows just what the saves left behind.
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("soundboard-sets.json"));
    const QByteArray good = serializeCartSets({"A"}, {{"a"}}, {{"/a.mp3"}}, 0, kNoCopies);
    const QByteArray oversized(kCartSetsFileLimit + 1, ' ');
    // Two ways of not loading: broken JSON, and a file one byte over the limit.
    for (const QByteArray& unreadable : {QByteArray("{broken"), oversized}) {
      QVERIFY(writeFile(path, unreadable));
      const QVariantMap result = writeCartSetsFile(path, good);
      QVERIFY(result.value("ok").toBool());
      const QString aside = result.value("movedAside").toString();
      // Only the fixed start of the name is compared, as the rest changes with the time of the
      // save.
      QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("soundboard-sets.unreadable-")));
      QCOMPARE(readFile(aside), unreadable);
      QCOMPARE(readFile(path), good);
      // Removed in each round, since the listing below expects the sets file alone.
      QVERIFY(QFile::remove(aside));
    }
    // A readable previous file is simply replaced.
    const QByteArray next = serializeCartSets({"B"}, {{"b"}}, {{"/b.mp3"}}, 0, kNoCopies);
    const QVariantMap replaced = writeCartSetsFile(path, next);
    QVERIFY(replaced.value("ok").toBool());
    // The key is left out altogether when nothing was moved, so callers can test for its presence.
    QVERIFY(!replaced.contains("movedAside"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"soundboard-sets.json"});

    const QVariantMap tooLarge = writeCartSetsFile(path, QByteArray(kCartSetsFileLimit + 1, 'x'));
    QVERIFY(!tooLarge.value("ok").toBool());
    QVERIFY(!tooLarge.value("error").toString().isEmpty());
    // The size is refused before the old file is touched, so the previous document is still there
    // byte for byte.
    QCOMPARE(readFile(path), next);

    const QString blocked = root_.filePath(QStringLiteral("plain-file"));
    // A regular file stands where a folder is needed, so creating the path below it must fail.
    QVERIFY(writeFile(blocked, "x"));
    const QVariantMap noFolder = writeCartSetsFile(blocked + QStringLiteral("/sub/soundboard-sets.json"), next);
    QCOMPARE(noFolder.value("error").toString(), QStringLiteral("Could not create soundboard set folder"));
  }

  void mediaTypes() {
    // The whole list is compared, so its order is fixed as well as its content.
    QCOMPARE(cartMediaNameFilters(),
             (QStringList{"*.mp3", "*.wav", "*.m4a", "*.aif", "*.aiff", "*.caf", "*.flac", "*.ogg", "*.aac", "*.mp4",
                          "*.m4v", "*.mov", "*.mkv", "*.webm"}));
    QVERIFY(isCartMediaPath(QStringLiteral("/x/A.WEBM")));
    QVERIFY(!isCartMediaPath(QStringLiteral("/x/a.txt")));
    // "mp3" is the file's name here and not its suffix; a match on the last letters alone would
    // wrongly accept it.
    QVERIFY(!isCartMediaPath(QStringLiteral("/x/mp3")));
    // The count of 20 is also the offset at which defaultCarts expects the folder's carts, so
    // adding a built-in means changing both places.
    QCOMPARE(builtinCarts().size(), 20);
    for (const BuiltinCart& cart : builtinCarts()) QVERIFY2(QFile::exists(cart.resourcePath), qPrintable(cart.resourcePath));
  }
};

// Runs on a QCoreApplication, so no display is needed. The include after it supplies the
// meta-object code for a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(CartSetsFileTest)
#include "tst_cart_sets_file.moc"
