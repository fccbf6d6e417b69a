// The read-ahead cache's limits: entry count, total bytes, replacement
// order and the files it refuses to hold.
#include <QtTest>

#include "playback/queued_preload_cache.h"

using zarn::qtquick::QueuedPreloadCache;

class QueuedPreloadCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void limits() {
    QueuedPreloadCache cache(10, 1000);
    for (int n = 0; n < 11; ++n) cache.store(QStringLiteral("/m/%1.mp3").arg(n), QByteArray(10, 'x'));
    QCOMPARE(cache.count(), 10);
    QVERIFY(!cache.contains(QStringLiteral("/m/0.mp3")));  // the oldest stored leaves
    QCOMPARE(cache.totalBytes(), 100);

    // Storing again makes an entry the newest and counts its new size.
    cache.store(QStringLiteral("/m/1.mp3"), QByteArray(30, 'y'));
    QCOMPARE(cache.order().last(), QStringLiteral("/m/1.mp3"));
    QCOMPARE(cache.totalBytes(), 120);

    // Over the byte limit: evicted from the oldest until it fits.
    cache.store(QStringLiteral("/m/big.mp3"), QByteArray(950, 'z'));
    QVERIFY(cache.contains(QStringLiteral("/m/big.mp3")));
    QCOMPARE(cache.totalBytes(), 1000);
    QCOMPARE(cache.order(), (QStringList{QStringLiteral("/m/9.mp3"), QStringLiteral("/m/10.mp3"),
                                         QStringLiteral("/m/1.mp3"), QStringLiteral("/m/big.mp3")}));

    cache.store(QString(), QByteArray(5, 'a'));
    cache.store(QStringLiteral("/m/empty.mp3"), QByteArray());
    QCOMPARE(cache.count(), 4);
    cache.keepOnly({QStringLiteral("/m/big.mp3")});
    QCOMPARE(cache.order(), QStringList{QStringLiteral("/m/big.mp3")});
    QCOMPARE(cache.totalBytes(), 950);
    cache.evict(QStringLiteral("/m/big.mp3"));
    QCOMPARE(cache.totalBytes(), 0);
  }
};

QTEST_GUILESS_MAIN(QueuedPreloadCacheTest)
#include "tst_queued_preload_cache.moc"
