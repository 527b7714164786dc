/*
 * Checks the falling-character rain without a window: the size of its grid, the values its drops
 * are seeded with, the cells a tick repaints and the colours it leaves on the canvas.
 * ScriptedRandom takes chance out by feeding the rain counted, scripted draws, and flat glyphs
 * stand in for real letters, so a single pixel tells both colour and character of a cell. A drop
 * test scripts its draws, hands them to a Rain, calls restart() and then compares drops or pixels
 * after tick() or drawDrop(). The font test renders real glyphs instead.
 */
#include "MatrixRain.h"
#include "RainGlyphs.h"

#include <QFont>
#include <QTest>
#include <functional>
#include <set>

namespace {

// A glyph whose every pixel has the same coverage, so a cell's colour tells which character stands in it.
RainGlyph flatGlyph(int coverage)
{
    RainGlyph glyph;
    glyph.coverage.fill(quint8(coverage));
    return glyph;
}

// A rain whose characters "tarn" are flat glyphs of full, 3/4, 1/2 and 1/4 coverage.
struct Rain
{
    explicit Rain(MatrixRain::RandomSource random)
        : rain(std::move(random))
    {
        // Glyphs follow the order of the characters, and tests pass a character by its index: 0 is
        // full coverage, 2 is half. There must be four, since ScriptedRandom knows a character
        // draw by its bound of 4.
        rain.setCharacters(QStringLiteral("tarn"),
                           {flatGlyph(255), flatGlyph(192), flatGlyph(128), flatGlyph(64)});
    }
    MatrixRain rain;
};

// Random numbers chosen by the kind of draw (the bound tells them apart: rows < 3, speed 3, character 4,
// brightness 100), each kind from its own function of how many draws of that kind came before.
struct ScriptedRandom
{
    // Unless a test replaces these, drops start in row 0 with speed 1 (draw 0) and brightness 99,
    // and successive character draws run 0, 1, 2, 3, 0.
    std::function<int(int)> row = [](int) { return 0; };
    std::function<int(int)> speed = [](int) { return 0; };
    std::function<int(int)> character = [](int n) { return n % 4; };
    std::function<int(int)> brightness = [](int) { return 99; };
    int rows = 0, speeds = 0, characters = 0, brightnesses = 0;

    // The returned function keeps a pointer to this object, which must therefore outlive the rain
    // and stay where it is. Tests declare it before their Rain, so the rain is destroyed first.
    MatrixRain::RandomSource source()
    {
        return [this](int bound) {
            switch (bound) {
            case 3:
                return speed(speeds++);
            case 4:
                return character(characters++);
            case 100:
                return brightness(brightnesses++);
            // Any other bound counts as a row draw. A row bound of 3, 4 or 100 would be answered
            // from the wrong script, so keep grids off those heights.
            default:
                return row(rows++);
            }
        };
    }
};

QRect cellRect(int column, int row)
{
    return QRect(column * MatrixRain::kCharWidth, row * MatrixRain::kCharHeight, MatrixRain::kCharWidth,
                 MatrixRain::kCharHeight);
}

QRgb cellColour(const MatrixRain& rain, int column, int row)
{
    return rain.canvas().pixel(cellRect(column, row).center());
}

QRgb scaled(QRgb colour, int coverage)
{
    // Whole-number division rounds each channel down, and the drawn pixel must match exactly: 148
    // at coverage 128 gives 148 * 128 / 255 = 74.
    return qRgb(qRed(colour) * coverage / 255, qGreen(colour) * coverage / 255,
                qBlue(colour) * coverage / 255);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for its
// namesake. QFETCH finds a column by name and type, so both must agree with addColumn.
class TestMatrixRain final : public QObject
{
    Q_OBJECT

private slots:
    void countsFollowTheWindow_data()
    {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("drops");

        // Only whole cells of 8 by 12 pixels count: 446 / 8 gives 55 columns, 400 / 12 gives 33
        // rows, and two drops a column make 110.
        QTest::newRow("the box with a frame") << QSize(446, 400) << 55 << 33 << 110;
        QTest::newRow("one cell") << QSize(8, 12) << 1 << 1 << 2;
        QTest::newRow("narrower than a cell") << QSize(7, 400) << 0 << 33 << 0;
        QTest::newRow("lower than a cell") << QSize(446, 11) << 55 << 0 << 0;
        // 3000 columns would take 6000 drops, so here the limit decides.
        QTest::newRow("drops stop at 5000") << QSize(8 * 3000, 120) << 3000 << 10 << 5000;
    }

    void countsFollowTheWindow()
    {
        QFETCH(QSize, outer);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, drops);
        ScriptedRandom random;
        Rain r(random.source());
        // The first size sets the grid, the second the canvas: a height of 374 would give 31 rows,
        // yet 33 are expected.
        r.rain.restart(outer, QSize(446, 374));
        QCOMPARE(r.rain.columns(), columns);
        QCOMPARE(r.rain.rows(), rows);
        QCOMPARE(r.rain.dropCount(), drops);

        // Every column gets two drops, as long as the 5000 last.
        std::vector<int> perColumn(size_t(columns), 0);
        for (const RainDrop& drop : r.rain.drops()) {
            QVERIFY(drop.column >= 0 && drop.column < columns);
            ++perColumn[size_t(drop.column)];
        }
        // At the limit the columns cannot all have two drops, so the even share is checked only
        // below it. Without columns the loop has no turns, and the division by zero is not
        // reached.
        if (drops < MatrixRain::kMaxDrops) {
            for (int n : perColumn)
                QCOMPARE(n, drops / columns);
        }
        // One more drop at 5000 must leave the count there. The call is also made on grids without
        // columns or rows, so addDrop() has to cope with those.
        r.rain.addDrop();
        QVERIFY(r.rain.dropCount() <= MatrixRain::kMaxDrops);
    }

    void seededDropsTakeTheirValuesFromTheRandomSource()
    {
        ScriptedRandom random;
        random.row = [](int n) { return n % 10; };
        random.speed = [](int n) { return n % 3; };
        random.brightness = [](int n) { return n * 7 % 100; };
        Rain r(random.source());
        r.rain.restart(QSize(8 * 4, 12 * 10), QSize(32, 120));
        QCOMPARE(r.rain.dropCount(), 8);
        // Seeding crosses all columns once and then again, so drop 5 stands in column 1. Its draws
        // give row 5, speed 1 + 5 % 3 = 3 and brightness 35.
        for (int i = 0; i < r.rain.dropCount(); ++i) {
            const RainDrop& drop = r.rain.drops()[size_t(i)];
            QCOMPARE(drop.column, i % 4);
            QCOMPARE(drop.row, i % 10);
            QCOMPARE(drop.speed, 1 + i % 3);
            QCOMPARE(drop.brightness, i * 7 % 100);
        }
    }

    void tailCell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("tail");

        // The expected values fit a tail 40 rows behind the head, brought into 0..rows by adding
        // rows + 1 as often as needed. Row 10 gives -30 + 34 = 4; row 5 gives -35 + 34 + 34 = 33,
        // one below the last grid row.
        QTest::newRow("row 10 of 33") << 10 << 33 << 4;
        QTest::newRow("row 5 of 33 wraps twice") << 5 << 33 << 33;
        QTest::newRow("row 0 of 33") << 0 << 33 << 28;
        QTest::newRow("row 40 of 33") << 40 << 33 << 0;
        QTest::newRow("row 34 of 33") << 34 << 33 << 28;
        QTest::newRow("row 12 of 31") << 12 << 31 << 4;
    }

    void tailCell()
    {
        QFETCH(int, row);
        QFETCH(int, rows);
        QFETCH(int, tail);
        QCOMPARE(MatrixRain::tailRow(row, rows), tail);
    }

    void colourLevels_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QRgb>("head");
        QTest::addColumn<QRgb>("trail");

        // The trail is a third of the head, rounded down in each channel: 148, 252, 98 become 49,
        // 84, 32.
        QTest::newRow("brightest") << 99 << qRgb(148, 252, 98) << qRgb(49, 84, 32);
        QTest::newRow("half") << 50 << qRgb(74, 127, 49) << qRgb(24, 42, 16);
        QTest::newRow("darkest is black") << 0 << qRgb(0, 0, 0) << qRgb(0, 0, 0);
    }

    void colourLevels()
    {
        QFETCH(int, brightness);
        QFETCH(QRgb, head);
        QFETCH(QRgb, trail);
        QCOMPARE(MatrixRain::levelColour(MatrixRain::headLevel(brightness)), head);
        QCOMPARE(MatrixRain::levelColour(MatrixRain::trailLevel(brightness)), trail);

        // Drawn: the head and the cell above it in their colours; a later drop's tail cell erased.
        ScriptedRandom random;
        Rain r(random.source());
        r.rain.restart(QSize(8, 12 * 33), QSize(8, 12 * 33));
        // This first drop paints its trail into row 0, so the black found there later proves that
        // the second drop's tail erased it.
        r.rain.drawDrop({0, 1, 1, brightness}, 0);
        r.rain.drawDrop({0, 6, 1, brightness}, 0); // its tail cell is row 0
        QCOMPARE(cellColour(r.rain, 0, 0), qRgb(0, 0, 0));
        QCOMPARE(cellColour(r.rain, 0, 1), head);
        QCOMPARE(cellColour(r.rain, 0, 5), trail);
        QCOMPARE(cellColour(r.rain, 0, 6), head);
        // Same cells, now with the half-coverage character. The exact scaled colours show that a
        // cell is replaced, not blended with what stood there.
        r.rain.drawDrop({0, 6, 1, brightness}, 2);
        QCOMPARE(cellColour(r.rain, 0, 5), scaled(trail, 128));
        QCOMPARE(cellColour(r.rain, 0, 6), scaled(head, 128));
    }

    void aTickChangesOnlyTheDropsCells()
    {
        ScriptedRandom random;
        random.row = [](int n) { return n == 0 ? 0 : 32; };
        Rain r(random.source());
        // The box's frame makes the grid one row higher than the client area shows.
        r.rain.restart(QSize(8, 12 * 33), QSize(8, 12 * 32));
        const QRgb paper = r.rain.canvas().pixel(0, 0);
        QCOMPARE(paper, qRgb(0, 0, 0));

        // Rectangles come drop by drop, each drop's in the order tail, trail, head, and cells
        // outside the canvas are left out.
        const std::vector<QRect>& changed = r.rain.tick();
        // Drop 0 at row 0: no trail, tail cell 28, head 0. Drop 1 at row 32, below the surface: tail cell 26
        // and its trail cell 31; the head is not on the surface.
        const std::vector<QRect> expected{cellRect(0, 28), cellRect(0, 0), cellRect(0, 26), cellRect(0, 31)};
        QCOMPARE(changed, expected);
        for (const QRect& cell : changed)
            QVERIFY(r.rain.canvas().rect().contains(cell));
    }

    void aSlowDropMovesEveryThirdTickButChangesItsCharacterEveryTick()
    {
        ScriptedRandom random;
        random.speed = [](int) { return 2; };
        random.row = [](int) { return 3; };
        Rain r(random.source());
        r.rain.restart(QSize(4, 12 * 10), QSize(8, 120)); // no column: no drops
        QCOMPARE(r.rain.dropCount(), 0);
        r.rain.restart(QSize(8, 12 * 10), QSize(8, 120));
        QCOMPARE(r.rain.dropCount(), 2);

        // Speed is the number of ticks per row, and the very first tick moves: ticks 0, 3 and 6
        // take the drop from row 3 to 4, 5 and 6.
        const QList<int> rowsAfterTick{4, 4, 4, 5, 5, 5, 6, 6, 6};
        QRgb lastHead = 0;
        for (int tick = 0; tick < rowsAfterTick.size(); ++tick) {
            // Read before the tick, because tick() draws the head at the current row and moves the
            // drop afterwards.
            const int headRow = r.rain.drops()[0].row;
            r.rain.tick();
            QCOMPARE(r.rain.frameCount(), tick + 1);
            QCOMPARE(r.rain.drops()[0].row, rowsAfterTick[tick]);
            QCOMPARE(r.rain.drops()[0].speed, 3);
            // Both drops share the cell; the second one's character shows.
            const QRgb head = cellColour(r.rain, 0, headRow);
            // With one character draw per drop, the second drop gets 1, 3, 1, 3 and so on, so
            // coverage alternates between 192 and 64 and neighbouring ticks differ.
            QVERIFY2(head != lastHead, qPrintable(QStringLiteral("tick %1").arg(tick)));
            lastHead = head;
        }
    }

    void aDropPastTheLastRowStartsAgainAtTheTopOfItsColumn()
    {
        ScriptedRandom random;
        // Draws 0 to 5 seed the six drops of three columns. Later ones belong to a drop that
        // starts again, which then gets speed 1 + 1 = 2 and brightness 40.
        random.row = [](int n) { return n == 5 ? 9 : 0; };
        random.speed = [](int n) { return n < 6 ? 0 : 1; };
        random.brightness = [](int n) { return n < 6 ? 99 : 40; };
        Rain r(random.source());
        r.rain.restart(QSize(8 * 3, 12 * 10), QSize(24, 120));
        // The reference stays good over the ticks because a drop starts again in its own place in
        // the list.
        const RainDrop& drop = r.rain.drops()[5];
        QCOMPARE(drop.column, 2);
        QCOMPARE(drop.row, 9);

        r.rain.tick();
        QCOMPARE(drop.row, 10);
        r.rain.tick();
        QCOMPARE(drop.row, 11); // rows + 1: still falling, below the grid
        r.rain.tick();
        QCOMPARE(drop.row, 0);
        QCOMPARE(drop.column, 2);
        QCOMPARE(drop.speed, 2);
        QCOMPARE(drop.brightness, 40);
    }

    void aResizeKeepsTheCountsAndAStartTakesTheNewSize()
    {
        ScriptedRandom random;
        random.row = [](int n) { return n % 7; };
        Rain r(random.source());
        r.rain.restart(QSize(446, 400), QSize(446, 374));
        for (int i = 0; i < 5; ++i)
            r.rain.tick();
        QCOMPARE(r.rain.frameCount(), 5);

        // reseed() changes the canvas alone: 600 by 500 would hold 75 columns and 41 rows, but the
        // grid, the number of drops and the frame count stay, and the old picture is gone.
        r.rain.reseed(QSize(600, 500));
        QCOMPARE(r.rain.columns(), 55);
        QCOMPARE(r.rain.rows(), 33);
        QCOMPARE(r.rain.dropCount(), 110);
        QCOMPARE(r.rain.canvas().size(), QSize(600, 500));
        QCOMPARE(r.rain.frameCount(), 5);
        const QImage black = [] {
            QImage image(600, 500, QImage::Format_RGB32);
            image.fill(Qt::black);
            return image;
        }();
        QCOMPARE(r.rain.canvas(), black);

        r.rain.restart(QSize(892, 800), QSize(892, 748));
        QCOMPARE(r.rain.columns(), 111);
        QCOMPARE(r.rain.rows(), 66);
        QCOMPARE(r.rain.dropCount(), 222);
        QCOMPARE(r.rain.frameCount(), 0);
    }

    void theRainFontGivesEachCharacterItsOwnInk()
    {
        QFont font;
        font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
        // A size in pixels keeps the glyphs independent of the screen's resolution.
        font.setPixelSize(MatrixRain::kCharHeight);
        const std::vector<RainGlyph> glyphs = renderRainGlyphs(QStringLiteral("tarn"), font);
        QCOMPARE(glyphs.size(), size_t(4));
        // A font lacking the letters could draw one placeholder for all of them; the set would
        // then hold fewer than four entries.
        std::set<std::array<quint8, RainGlyph::Width * RainGlyph::Height>> distinct;
        for (const RainGlyph& glyph : glyphs) {
            int ink = 0;
            for (quint8 c : glyph.coverage)
                ink += c;
            QVERIFY(ink > 255 * 4);
            distinct.insert(glyph.coverage);
        }
        QCOMPARE(distinct.size(), size_t(4));
    }
};

// The Q_OBJECT class lives in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestMatrixRain)
#include "tst_matrixrain.moc"
