#include "SampleDigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

// The MD5 of the samples as FLAC sums them, whatever the pieces they come in.
class TestSampleDigest : public QObject
{
    Q_OBJECT

private slots:
    void sumsAsFlacDoes_data()
    {
        QTest::addColumn<SampleKind>("kind");
        QTest::addColumn<QList<int>>("pieces"); // bytes each

        QTest::newRow("nothing") << SampleKind::S16 << QList<int>{};
        QTest::newRow("16-bit, one piece") << SampleKind::S16 << QList<int>{4096};
        QTest::newRow("16-bit, odd pieces") << SampleKind::S16 << QList<int>{2, 6, 0, 1000, 4, 65536};
        QTest::newRow("24-bit, odd pieces") << SampleKind::S24 << QList<int>{4, 12, 0, 40000, 8};
        QTest::newRow("32-bit") << SampleKind::S32 << QList<int>{8, 1024};
        // More than may wait at once: the adding waits for the summing.
        const int big = int(SampleDigest::kMaxWaitingBytes);
        QTest::newRow("16-bit, more than may wait") << SampleKind::S16 << QList<int>(40, big / 16);
        QTest::newRow("24-bit, pieces larger than may wait")
            << SampleKind::S24 << QList<int>{big + 4, 8, big * 2};
    }

    void sumsAsFlacDoes()
    {
        QFETCH(SampleKind, kind);
        QFETCH(QList<int>, pieces);
        QRandomGenerator random(7);
        QCryptographicHash expected(QCryptographicHash::Md5);
        SampleDigest digest(kind);
        for (const int bytes : pieces) {
            QByteArray piece(bytes, Qt::Uninitialized);
            for (char& c : piece)
                c = char(random.bounded(256));
            if (kind == SampleKind::S24) {
                // A 24-bit sample's low byte is zero; FLAC sums its other three, low to high.
                for (qsizetype i = 0; i < piece.size(); i += 4) {
                    piece[i] = 0;
                    expected.addData(QByteArrayView(piece.constData() + i + 1, 3));
                }
            } else {
                expected.addData(piece);
            }
            digest.add(piece);
        }
        QCOMPARE(digest.result().toHex(), expected.result().toHex());
        // Asked again, the same.
        QCOMPARE(digest.result().toHex(), expected.result().toHex());
    }

    // Left before the end, with samples still waiting: it ends at once.
    void endsWithSamplesWaiting()
    {
        const QByteArray piece(int(SampleDigest::kMaxWaitingBytes / 2), 'x');
        for (int round = 0; round < 20; ++round) {
            SampleDigest digest(SampleKind::S16);
            digest.add(piece);
            digest.add(piece);
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleDigest)
#include "tst_sampledigest.moc"
