#pragma once

#include "RainGlyphs.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

// One falling drop of the rain. The head is at `row`; the drop moves one row every `speed` ticks.
struct MatrixDrop
{
    int column = 0;     // 0 .. matrixWidth - 1
    int row = 0;        // 0 .. matrixHeight + 1
    int speed = 1;      // 1 .. 3
    int brightness = 0; // 0 .. 99, percent
};

// The About box's character rain: drops of characters falling down a black surface. It draws into an image
// of its own (outCanvas) and reports which cells each tick changed, so that the window repaints only those.
// Cells are fixed device pixels (8 x 12) and do not scale with the DPI.
class MatrixRain final
{
public:
    // A uniformly random integer in [0, bound).
    using RandomSource = std::function<int(int bound)>;

    static constexpr int charWidth = RainGlyph::Width;
    static constexpr int charHeight = RainGlyph::Height;
    static constexpr int MaxDrops = 5000;
    static constexpr int TailLength = 40; // rows between a head and the cell it erases

    explicit MatrixRain(RandomSource random = {});

    // The characters the drops show, each with its rendered cell.
    void setMatrixChars(const QString& chars, std::vector<RainGlyph> glyphs);
    QString matrixChars() const { return m_matrixChars; }

    // Starts afresh: takes the window's outer size (device pixels) for the column and row counts and
    // clears a surface of surfaceSize (the window's client area, device pixels).
    void StartMatrix(QSize windowOuterSize, QSize surfaceSize);
    // Clears the surface (resized to surfaceSize) and reseeds the drops; keeps the counts of the last start.
    void InitMatrix(QSize surfaceSize);
    void SeedDrops();
    void AddDrop();
    // One tick: every drop draws a new character and moves when its speed says so. Returns the cells this
    // tick changed, in surface pixels, clipped to the surface.
    const std::vector<QRect>& StepMatrix();
    // Draws character `charIndex` of matrixChars for the drop, erasing its tail cell; the changed cells
    // are appended to the list StepMatrix returns.
    void DrawDrop(const MatrixDrop& drop, int charIndex);

    // The row whose cell a drop with its head at `row` erases.
    static int tailRow(int row, int matrixHeight);
    // The head's colour level for a brightness (0..99), and the colour of a level: red and blue follow green
    // at 150/255 and 100/255.
    static int headLevel(int brightness) { return brightness * 255 / 100; }
    static int trailLevel(int brightness) { return headLevel(brightness) / 3; }
    static QRgb levelColour(int level);

    const QImage& outCanvas() const { return m_outCanvas; }
    int matrixWidth() const { return m_matrixWidth; }
    int matrixHeight() const { return m_matrixHeight; }
    int bitmapWidth() const { return m_bitmapWidth; }
    int bitmapHeight() const { return m_bitmapHeight; }
    int dropCount() const { return int(m_drops.size()); }
    int frameCount() const { return m_frameCount; }
    const std::vector<MatrixDrop>& drops() const { return m_drops; }

private:
    int random(int bound) { return m_random(bound); }
    int randomChar();
    void fillCell(int column, int row, QRgb colour, const RainGlyph* glyph);

    RandomSource m_random;
    QString m_matrixChars;
    std::vector<RainGlyph> m_glyphs;
    QImage m_outCanvas;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    int m_frameCount = 0;
    std::vector<MatrixDrop> m_drops; // dropCount is its size; never more than MaxDrops
    std::vector<QRect> m_changed;
};
