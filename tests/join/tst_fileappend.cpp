/*
 * Checks that FileAppend adds the bytes of one file, from an offset on, to the end of another, and
 * how it reports the result. Each test writes its files into a temporary folder, starts a copy and
 * lets the event loop deliver finished(), whose arguments are an error text, empty on success, and
 * a flag for a full disk. The last test reuses one object after a cancel to show that no report of
 * the first copy reaches the second.
 */
#include "FileAppend.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The local QFile closes on return, which flushes its buffer, so a copy started afterwards
    // finds the bytes in the file.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same result as an empty one. The comparison in appendsTheTail
    // cannot pass that way, because it expects at least "header".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that tell their place: a copy out of place or order shows.
QByteArray counting(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern. Byte 0 is 0, while
    // byte 256 is (1792 + 1) & 0xFF = 1, so a block misplaced by 256 bytes is noticed.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

class TestFileAppend : public QObject
{
    Q_OBJECT

private slots:
    void appendsTheTail_data();
    void appendsTheTail();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void cancelTellsNothing();
};

void TestFileAppend::appendsTheTail_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qint64>("offset");

    QTest::newRow("from a header's end") << qsizetype(100'000) << qint64(8292);
    QTest::newRow("over several steps") << qsizetype(40 << 20) << qint64(3);
    // Offset and size are equal, so there is nothing to copy: this must still count as success and
    // leave just "header" in the destination.
    QTest::newRow("nothing after the offset") << qsizetype(5000) << qint64(5000);
}

void TestFileAppend::appendsTheTail()
{
    QFETCH(qsizetype, size);
    QFETCH(qint64, offset);
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    const QByteArray source = counting(size);
    QVERIFY(writeFile(from, source));
    QVERIFY(writeFile(to, "header"));

    FileAppend append;
    QSignalSpy finished(&append, &FileAppend::finished);
    append.start(from, offset, to);
    // start() does not wait for the copy; the wait runs the event loop until the report arrives,
    // with time enough for the 40 MiB row.
    QVERIFY(finished.wait(60'000));
    QCOMPARE(finished.constFirst().at(0).toString(), QString());
    QCOMPARE(readFile(to), QByteArray("header") + source.mid(offset));
}

void TestFileAppend::failuresSayWhy_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("diskFull");

    // Every write to /dev/full fails as on a full disk.
    QTest::newRow("a full disk") << QStringLiteral("/dev/full") << true;
    QTest::newRow("no such folder") << QStringLiteral("/nonexistent/folder/to") << false;
}

void TestFileAppend::failuresSayWhy()
{
    QFETCH(QString, to);
    QFETCH(bool, diskFull);
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    // The source must not be empty: with no bytes to write, /dev/full would have nothing to
    // refuse.
    QVERIFY(writeFile(from, counting(70'000)));

    FileAppend append;
    QSignalSpy finished(&append, &FileAppend::finished);
    append.start(from, 0, to);
    QVERIFY(finished.wait(10'000));
    QVERIFY(!finished.constFirst().at(0).toString().isEmpty());
    QCOMPARE(finished.constFirst().at(1).toBool(), diskFull);
}

// A cancelled copy reports nothing, even when it had ended; a later one reports only itself.
void TestFileAppend::cancelTellsNothing()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    QVERIFY(writeFile(from, counting(1000)));
    QVERIFY(writeFile(to, {}));

    FileAppend append;
    QSignalSpy finished(&append, &FileAppend::finished);
    append.start(from, 0, to);
    // The copy ends meanwhile; its report waits in the event queue.
    QThread::msleep(100);
    // msleep() processes no events, unlike qWait(), so the first copy's report is still
    // undelivered here and the cancel has to suppress it.
    append.cancel();
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);

    append.start(from, 500, to);
    QVERIFY(finished.wait(10'000));
    // Gives a stale report of the first copy time to arrive as well, which would make the count 2.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

QTEST_GUILESS_MAIN(TestFileAppend)
#include "tst_fileappend.moc"
