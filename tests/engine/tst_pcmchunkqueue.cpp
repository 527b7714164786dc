#include "PcmChunkQueue.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Every frame here is one 32-bit word holding its number in the stream, so that what comes out shows what
// went where.
constexpr int kFrameBytes = 4;

bool isReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

// Waits, bounded, for the descriptor to become readable; false when it does not.
bool waitReadable(int fd, int timeoutMs = 30000)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN);
}

// The next chunk, waited for the way the writer does: on the ready eventfd, bounded.
PcmChunkQueue::Chunk* takeNext(PcmChunkQueue& queue, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (PcmChunkQueue::Chunk* chunk = queue.take())
            return chunk;
        if (deadline.hasExpired() || !waitReadable(queue.readyFd(), int(deadline.remainingTime())))
            return nullptr;
        queue.acknowledge();
    }
}

// Fills `frames` frames through reserve and commit, numbered from `*next` on. False when reserve refused.
bool put(PcmChunkQueue& queue, int frames, qint32* next)
{
    while (frames > 0) {
        int room = 0;
        char* into = queue.reserve(&room);
        if (!into)
            return false;
        if (room <= 0)
            qFatal("reserve gave no room");
        const int count = std::min(room, frames);
        for (int i = 0; i < count; ++i) {
            const qint32 value = (*next)++;
            std::memcpy(into + qsizetype(i) * kFrameBytes, &value, kFrameBytes);
        }
        queue.commit(count);
        frames -= count;
    }
    return true;
}

QList<qint32> framesOf(const PcmChunkQueue::Chunk& chunk)
{
    QList<qint32> values(chunk.size / kFrameBytes);
    if (!values.isEmpty()) // an empty list has no storage to copy into
        std::memcpy(values.data(), chunk.data.data(), std::size_t(values.size()) * kFrameBytes);
    return values;
}

// "source:frames", with "e" when the chunk ends its source.
QString describe(const PcmChunkQueue::Chunk& chunk)
{
    return QStringLiteral("%1:%2%3")
        .arg(chunk.source)
        .arg(chunk.size / kFrameBytes)
        .arg(chunk.sourceEnds ? QStringLiteral("e") : QString());
}

// The state of a thread of this process, as the kernel tells: 'R' running, 'S' sleeping, ...
char threadState(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype after = text.lastIndexOf(')');
    return after >= 0 && after + 2 < text.size() ? text[after + 2] : '?';
}

// The decoding side on a thread of its own: fills frames into the queue and records how far it got.
class Producer final
{
public:
    explicit Producer(PcmChunkQueue& queue)
        : m_queue(queue)
    {}
    // A decoding side still stuck when the test ends (it failed) would hang the run: it is stopped, and when
    // even that does not free it, the run ends here with the reason.
    ~Producer()
    {
        if (!m_thread.joinable())
            return;
        m_queue.stop();
        QDeadlineTimer deadline(30000);
        while (!m_done && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_done)
            qFatal("the decoding side is stuck in the queue even after stop()");
        m_thread.join();
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Fills `frames` frames of source 0, ends the source and the queue.
    void start(int frames)
    {
        m_thread = std::thread([this, frames] {
            m_tid = gettid();
            m_queue.beginSource(0);
            qint32 next = 0;
            while (next < frames) {
                int room = 0;
                char* into = m_queue.reserve(&room);
                if (!into) {
                    m_refused = true;
                    break;
                }
                const qint32 value = next++;
                std::memcpy(into, &value, kFrameBytes);
                m_queue.commit(1);
                m_committed = next;
            }
            if (!m_refused) {
                m_queue.endSource();
                m_queue.finish();
            }
            m_done = true;
        });
    }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Asleep: it can only be waiting inside reserve (or endSource) for a chunk.
    bool isWaiting() const { return m_tid > 0 && !m_done && threadState(m_tid) == 'S'; }

    std::atomic<int> m_committed{0};
    std::atomic<bool> m_refused{false};
    std::atomic<bool> m_done{false};

private:
    PcmChunkQueue& m_queue;
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};

} // namespace

class TestPcmChunkQueue final : public QObject
{
    Q_OBJECT

private slots:
    void chunksHoldWholeFrames_data();
    void chunksHoldWholeFrames();
    void chunksComeOutInOrderWithTheirSource_data();
    void chunksComeOutInOrderWithTheirSource();
    void readyFdWakesTheWriter_data();
    void readyFdWakesTheWriter();
    void reserveWaitsUntilAChunkIsGivenBack();
    void stopReleasesAWaitingReserve();
    void failureReachesTheWriter();
};

void TestPcmChunkQueue::chunksHoldWholeFrames_data()
{
    QTest::addColumn<qsizetype>("chunkBytes");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("frames"); // the room of an empty chunk
    QTest::newRow("exact") << qsizetype(64) << 4 << 16;
    QTest::newRow("rounded down to a whole frame") << qsizetype(70) << 4 << 17;
    QTest::newRow("six-channel float") << qsizetype(100) << 24 << 4;
    QTest::newRow("smaller than one frame") << qsizetype(3) << 8 << 1;
}

void TestPcmChunkQueue::chunksHoldWholeFrames()
{
    QFETCH(qsizetype, chunkBytes);
    QFETCH(int, frameBytes);
    QFETCH(int, frames);
    PcmChunkQueue queue(2, chunkBytes, frameBytes);
    QVERIFY(queue.isValid());
    queue.beginSource(0);
    int room = 0;
    char* into = queue.reserve(&room);
    QVERIFY(into);
    QCOMPARE(room, frames);
    // The whole room is usable: filling it and ending the source gives one chunk of exactly that size.
    std::memset(into, 0x5a, std::size_t(room) * std::size_t(frameBytes));
    queue.commit(room);
    QVERIFY(queue.endSource());
    PcmChunkQueue::Chunk* chunk = queue.take();
    QVERIFY(chunk);
    QCOMPARE(chunk->size, qsizetype(frames) * frameBytes);
    QVERIFY(chunk->sourceEnds);
    queue.giveBack(chunk);
}

void TestPcmChunkQueue::chunksComeOutInOrderWithTheirSource_data()
{
    QTest::addColumn<QList<int>>("sources");   // frames of each source, in order
    QTest::addColumn<QStringList>("expected"); // the chunks, as describe() gives them
    // Chunks of four frames.
    QTest::newRow("one short source") << QList<int>{3} << QStringList{QStringLiteral("0:3e")};
    QTest::newRow("a source over several chunks")
        << QList<int>{10}
        << QStringList{QStringLiteral("0:4"), QStringLiteral("0:4"), QStringLiteral("0:2e")};
    QTest::newRow("each source starts a chunk of its own")
        << QList<int>{3, 5}
        << QStringList{QStringLiteral("0:3e"), QStringLiteral("1:4"), QStringLiteral("1:1e")};
    QTest::newRow("a source that fills its last chunk exactly")
        << QList<int>{8, 2}
        << QStringList{QStringLiteral("0:4"), QStringLiteral("0:4e"), QStringLiteral("1:2e")};
    QTest::newRow("an empty source ends in an empty chunk")
        << QList<int>{3, 0, 2}
        << QStringList{QStringLiteral("0:3e"), QStringLiteral("1:0e"), QStringLiteral("2:2e")};
    QTest::newRow("only empty sources")
        << QList<int>{0, 0} << QStringList{QStringLiteral("0:0e"), QStringLiteral("1:0e")};
}

void TestPcmChunkQueue::chunksComeOutInOrderWithTheirSource()
{
    QFETCH(QList<int>, sources);
    QFETCH(QStringList, expected);
    // Room for everything, so that one thread can fill it all before taking.
    PcmChunkQueue queue(16, 4 * kFrameBytes, kFrameBytes);
    QVERIFY(queue.isValid());
    qint32 next = 0;
    for (int source = 0; source < sources.size(); ++source) {
        queue.beginSource(source);
        QVERIFY(put(queue, sources[source], &next));
        QVERIFY(queue.endSource());
    }
    queue.finish();

    QStringList got;
    QList<qint32> values;
    QVERIFY(!queue.isFinished()); // the end counts once every chunk has been taken
    while (PcmChunkQueue::Chunk* chunk = queue.take()) {
        got.append(describe(*chunk));
        values += framesOf(*chunk);
        queue.giveBack(chunk);
    }
    QCOMPARE(got, expected);
    QVERIFY(queue.isFinished());
    QVERIFY(!queue.failure());
    QCOMPARE(values.size(), qsizetype(next));
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(values[i], qint32(i));
}

void TestPcmChunkQueue::readyFdWakesTheWriter_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("a chunk") << QStringLiteral("chunk");
    QTest::newRow("a failure") << QStringLiteral("failure");
    QTest::newRow("the end") << QStringLiteral("end");
}

void TestPcmChunkQueue::readyFdWakesTheWriter()
{
    QFETCH(QString, event);
    PcmChunkQueue queue(2, 4 * kFrameBytes, kFrameBytes);
    QVERIFY(queue.isValid());
    queue.beginSource(0);
    qint32 next = 0;
    // A chunk being filled is not ready yet.
    QVERIFY(put(queue, 2, &next));
    QVERIFY(!isReadable(queue.readyFd()));

    // The writer waits in poll while the decoding side, on its thread, hands something over.
    std::thread decoding([&queue, event] {
        if (event == QLatin1String("chunk"))
            queue.endSource();
        else if (event == QLatin1String("failure"))
            queue.fail(QStringLiteral("broken"));
        else
            queue.finish();
    });
    const bool woken = waitReadable(queue.readyFd());
    decoding.join();
    QVERIFY(woken);

    queue.acknowledge();
    QVERIFY(!isReadable(queue.readyFd()));
    PcmChunkQueue::Chunk* chunk = queue.take();
    if (event == QLatin1String("chunk")) {
        QVERIFY(chunk);
        QCOMPARE(describe(*chunk), QStringLiteral("0:2e"));
        queue.giveBack(chunk);
    } else {
        QVERIFY(!chunk);
    }
    QCOMPARE(queue.failure().has_value(), event == QLatin1String("failure"));
    QCOMPARE(queue.isFinished(), event == QLatin1String("end"));
}

void TestPcmChunkQueue::reserveWaitsUntilAChunkIsGivenBack()
{
    // Two chunks of four frames; the decoding side has twelve frames, three chunks' worth.
    PcmChunkQueue queue(2, 4 * kFrameBytes, kFrameBytes);
    QVERIFY(queue.isValid());
    Producer producer(queue);
    producer.start(12);

    // The writer takes both chunks as they come and keeps them: nothing is free for the third.
    QList<PcmChunkQueue::Chunk*> held;
    for (int i = 0; i < 2; ++i) {
        PcmChunkQueue::Chunk* chunk = takeNext(queue);
        QVERIFY(chunk);
        held.append(chunk);
    }
    QTRY_VERIFY_WITH_TIMEOUT(producer.isWaiting() || producer.m_done, 30000);
    QVERIFY2(!producer.m_done, "the decoding side went on with every chunk taken");
    QCOMPARE(producer.m_committed.load(), 8);
    QVERIFY(!queue.take());
    // What the writer holds is untouched.
    QCOMPARE(describe(*held[0]), QStringLiteral("0:4"));
    QCOMPARE(describe(*held[1]), QStringLiteral("0:4"));
    QCOMPARE(framesOf(*held[0]), (QList<qint32>{0, 1, 2, 3}));
    QCOMPARE(framesOf(*held[1]), (QList<qint32>{4, 5, 6, 7}));

    // One chunk back lets the rest through.
    queue.giveBack(held.takeFirst());
    QTRY_VERIFY_WITH_TIMEOUT(producer.m_committed == 12, 30000);
    PcmChunkQueue::Chunk* last = takeNext(queue);
    QVERIFY(last);
    QCOMPARE(describe(*last), QStringLiteral("0:4e"));
    QCOMPARE(framesOf(*last), (QList<qint32>{8, 9, 10, 11}));
    queue.giveBack(last);
    queue.giveBack(held.takeFirst());
    producer.join();
    QVERIFY(!producer.m_refused);
    QVERIFY(queue.isFinished());
}

void TestPcmChunkQueue::stopReleasesAWaitingReserve()
{
    PcmChunkQueue queue(2, 4 * kFrameBytes, kFrameBytes);
    QVERIFY(queue.isValid());
    Producer producer(queue);
    producer.start(100);
    // Nothing is taken: the decoding side fills both chunks and waits for a third.
    QTRY_VERIFY_WITH_TIMEOUT(producer.isWaiting() || producer.m_done, 30000);
    QVERIFY(!producer.m_done);
    QCOMPARE(producer.m_committed.load(), 8);

    queue.stop();
    QTRY_VERIFY_WITH_TIMEOUT(producer.m_done, 30000);
    producer.join();
    QVERIFY(producer.m_refused);
    QCOMPARE(producer.m_committed.load(), 8);

    // Once stopped, the decoding side gets nothing more, even with chunks free again.
    while (PcmChunkQueue::Chunk* chunk = queue.take())
        queue.giveBack(chunk);
    int room = -1;
    QVERIFY(!queue.reserve(&room));
    QVERIFY(!queue.endSource());
}

void TestPcmChunkQueue::failureReachesTheWriter()
{
    PcmChunkQueue queue(4, 4 * kFrameBytes, kFrameBytes);
    QVERIFY(queue.isValid());
    queue.beginSource(0);
    qint32 next = 0;
    QVERIFY(put(queue, 4, &next));
    QVERIFY(queue.endSource());
    queue.beginSource(1);
    queue.fail(QStringLiteral("two.mp3 cannot be decoded: Invalid data found when processing input"));
    queue.fail(QStringLiteral("a later failure"));

    QVERIFY(isReadable(queue.readyFd()));
    // The first failure is the one told, and it is seen with chunks still waiting.
    const std::optional<QString> failure = queue.failure();
    QVERIFY(failure);
    QCOMPARE(*failure, QStringLiteral("two.mp3 cannot be decoded: Invalid data found when processing input"));
    QVERIFY(!queue.isFinished());
    PcmChunkQueue::Chunk* chunk = queue.take();
    QVERIFY(chunk);
    QCOMPARE(describe(*chunk), QStringLiteral("0:4e"));
    queue.giveBack(chunk);
}

QTEST_GUILESS_MAIN(TestPcmChunkQueue)
#include "tst_pcmchunkqueue.moc"
