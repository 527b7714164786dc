#pragma once

#include "RainGlyphs.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

// One falling drop of the rain. The head is at `row`; the drop moves one row every `speed` ticks.
struct RainDrop
{
    int column = 0;     // 0 .. columns - 1
    int row = 0;        // 0 .. rows + 1
    int speed = 1;      // 1 .. 3
    int brightness = 0; // 0 .. 99, percent
};

// The About box's character rain: drops of characters falling down a black surface. It draws into an image
// of its own (canvas) and reports which cells each tick changed, so that the window repaints only those.
// Cells are fixed device pixels (8 x 12) and do not scale with the DPI.
class MatrixRain final
{
public:
    // A uniformly random integer in [0, bound).
    using RandomSource = std::function<int(int bound)>;

    static constexpr int kCharWidth = RainGlyph::Width;
    static constexpr int kCharHeight = RainGlyph::Height;
    static constexpr int kMaxDrops = 5000;
    static constexpr int kTailLength = 40; // rows between a head and the cell it erases

    explicit MatrixRain(RandomSource random = {});

    // The characters the drops show, each with its rendered cell.
    void setCharacters(const QString& chars, std::vector<RainGlyph> glyphs);
    QString characters() const { return m_characters; }

    // Starts afresh: takes the window's outer size (device pixels) for the column and row counts and
    // clears a surface of surfaceSize (the window's client area, device pixels).
    void restart(QSize windowOuterSize, QSize surfaceSize);
    // Clears the surface (resized to surfaceSize) and reseeds the drops; keeps the counts of the last start.
    void reseed(QSize surfaceSize);
    void seedDrops();
    void addDrop();
    // One tick: every drop draws a new character and moves when its speed says so. Returns the cells this
    // tick changed, in surface pixels, clipped to the surface.
    const std::vector<QRect>& tick();
    // Draws character `charIndex` of characters for the drop, erasing its tail cell; the changed cells
    // are appended to the list tick returns.
    void drawDrop(const RainDrop& drop, int charIndex);

    // The row whose cell a drop with its head at `row` erases.
    static int tailRow(int row, int rows);
    // The head's colour level for a brightness (0..99), and the colour of a level: red and blue follow green
    // at 150/255 and 100/255.
    static int headLevel(int brightness) { return brightness * 255 / 100; }
    static int trailLevel(int brightness) { return headLevel(brightness) / 3; }
    static QRgb levelColour(int level);

    const QImage& canvas() const { return m_canvas; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int outerWidthPx() const { return m_outerWidthPx; }
    int dropCount() const { return int(m_drops.size()); }
    int frameCount() const { return m_frameCount; }
    const std::vector<RainDrop>& drops() const { return m_drops; }

private:
    int random(int bound) { return m_random(bound); }
    int randomChar();
    void fillCell(int column, int row, QRgb colour, const RainGlyph* glyph);

    RandomSource m_random;
    QString m_characters;
    std::vector<RainGlyph> m_glyphs;
    QImage m_canvas;
    int m_columns = 0;
    int m_rows = 0;
    int m_outerWidthPx = 0;
    int m_outerHeightPx = 0;
    int m_frameCount = 0;
    std::vector<RainDrop> m_drops; // dropCount is its size; never more than kMaxDrops
    std::vector<QRect> m_changed;
};
