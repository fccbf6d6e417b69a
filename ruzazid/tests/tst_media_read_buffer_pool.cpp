// The buffers whole-file reads fill: a buffer whose bytes someone still
// holds is never handed out again, a free one of about the size is, and
// the pool keeps within its limit.
#include <QtTest>

#include <cstring>
#include <thread>
#include <vector>

#include "playback/media_read_buffer_pool.h"

using namespace zarn::qtquick;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

bool filledWith(const QByteArray& bytes, char value) {
  for (const char byte : bytes)
    if (byte != value) return false;
  return true;
}

MediaReadBuffer filled(MediaReadBufferPool& pool, qint64 size, char value) {
  MediaReadBuffer buffer = pool.take(size);
  if (buffer.data != nullptr) std::memset(buffer.data, value, static_cast<std::size_t>(size));
  return buffer;
}

}  // namespace

class MediaReadBufferPoolTest : public QObject {
  Q_OBJECT

 private slots:
  // A first read of `first` MiB is dropped, then one of `second` MiB comes.
  void reuseOfAFreeBuffer_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("reused");
    QTest::addColumn<qint64>("pooled");  // after both
    QTest::newRow("same size") << 8 * kMiB << 8 * kMiB << true << 8 * kMiB;
    QTest::newRow("a little smaller") << 8 * kMiB << 7 * kMiB << true << 8 * kMiB;
    QTest::newRow("far smaller") << 16 * kMiB << 4 * kMiB << false << 20 * kMiB;
    QTest::newRow("larger") << 4 * kMiB << 5 * kMiB << false << 9 * kMiB;
    QTest::newRow("too small to pool") << kMiB << kMiB << false << qint64(0);
  }
  void reuseOfAFreeBuffer() {
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(bool, reused);
    QFETCH(qint64, pooled);
    MediaReadBufferPool pool(64 * kMiB);
    const char* firstData = nullptr;
    {
      const MediaReadBuffer buffer = filled(pool, first, 'a');
      QVERIFY(buffer.data != nullptr);
      QCOMPARE(buffer.data, buffer.bytes.constData());
      firstData = buffer.data;
    }
    const MediaReadBuffer buffer = filled(pool, second, 'b');
    // A pooled first buffer is still allocated, so only reuse gives its address.
    if (pooled > 0) QCOMPARE(buffer.data == firstData, reused);
    QCOMPARE(pool.pooledBytes(), pooled);
    QCOMPARE(buffer.bytes.size(), second);
    QVERIFY(filledWith(buffer.bytes, 'b'));
  }

  void heldBytesStayTheirs() {
    MediaReadBufferPool pool(64 * kMiB);
    QByteArray held = filled(pool, 4 * kMiB, 'a').bytes;
    const QByteArray copy = held;  // a second holder of the same bytes
    held = QByteArray();
    const MediaReadBuffer next = filled(pool, 4 * kMiB, 'b');
    QVERIFY(next.data != copy.constData());
    QVERIFY(filledWith(copy, 'a'));
    // A holder that writes gets its own copy; the pool's storage is untouched.
    QByteArray writer = next.bytes;
    writer[0] = 'w';
    QCOMPARE(next.bytes.at(0), 'b');
  }

  void staysWithinItsLimit() {
    MediaReadBufferPool pool(20 * kMiB);
    MediaReadBuffer first = filled(pool, 12 * kMiB, 'a');
    QCOMPARE(pool.pooledBytes(), 12 * kMiB);
    // No room while the first is held: the second read gets memory of its own.
    MediaReadBuffer second = filled(pool, 12 * kMiB, 'b');
    QVERIFY(second.data != nullptr);
    QCOMPARE(pool.pooledBytes(), 12 * kMiB);
    QVERIFY(filledWith(first.bytes, 'a') && filledWith(second.bytes, 'b'));
    first = {};
    second = {};
    // A free buffer of the wrong size gives way to a new one.
    const MediaReadBuffer third = filled(pool, 16 * kMiB, 'c');
    QCOMPARE(pool.pooledBytes(), 16 * kMiB);
    QVERIFY(filledWith(third.bytes, 'c'));
    // Over the limit: never pooled.
    const MediaReadBuffer huge = filled(pool, 24 * kMiB, 'd');
    QVERIFY(huge.data != nullptr);
    QCOMPARE(pool.pooledBytes(), 16 * kMiB);
  }

  // Reads on several threads, each holding its bytes a while: none ever
  // sees another's writes.
  void concurrentReadsKeepTheirBytes() {
    MediaReadBufferPool pool(12 * kMiB);
    std::atomic_int spoiled{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&pool, &spoiled, t] {
        for (int n = 0; n < 60; ++n) {
          const char value = static_cast<char>('a' + t * 8 + n % 8);
          const qint64 size = 2 * kMiB + (n % 3) * 256 * 1024;
          QByteArray held = filled(pool, size, value).bytes;
          std::this_thread::yield();
          if (held.size() != size || !filledWith(held, value)) spoiled.fetch_add(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    QCOMPARE(spoiled.load(), 0);
    QVERIFY(pool.pooledBytes() <= 12 * kMiB);
  }
};

QTEST_GUILESS_MAIN(MediaReadBufferPoolTest)
#include "tst_media_read_buffer_pool.moc"
