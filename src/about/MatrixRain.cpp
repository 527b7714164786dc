/*
 * Simulates the falling characters and paints them into an image that a window only has to copy.
 * StartMatrix fixes the column and row counts and hands over to InitMatrix, which blackens the
 * image and reseeds the drops. Each StepMatrix then draws and moves the drops and returns the
 * rectangles it touched, a list that stays valid until the next tick refills it. Until StartMatrix
 * has run both counts are zero, so no drop can be added.
 */
#include "MatrixRain.h"

#include <QRandomGenerator>
#include <utility>

MatrixRain::MatrixRain(RandomSource random)
    : m_random(std::move(random))
{
    if (!m_random)
        m_random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

void MatrixRain::setMatrixChars(const QString& chars, std::vector<RainGlyph> glyphs)
{
    Q_ASSERT(size_t(chars.size()) == glyphs.size());
    m_matrixChars = chars;
    m_glyphs = std::move(glyphs);
}

void MatrixRain::StartMatrix(QSize windowOuterSize, QSize surfaceSize)
{
    m_frameCount = 0;
    m_bitmapWidth = windowOuterSize.width();
    m_bitmapHeight = windowOuterSize.height();
    InitMatrix(surfaceSize);
}

void MatrixRain::InitMatrix(QSize surfaceSize)
{
    if (m_outCanvas.size() != surfaceSize)
        m_outCanvas = QImage(surfaceSize, QImage::Format_RGB32);
    m_outCanvas.fill(Qt::black);
    m_matrixWidth = m_bitmapWidth / charWidth;
    m_matrixHeight = m_bitmapHeight / charHeight;
    SeedDrops();
}

void MatrixRain::SeedDrops()
{
    m_drops.clear();
    // Two drops for every column.
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        AddDrop();
}

void MatrixRain::AddDrop()
{
    // A zero width would make the modulo below divide by zero. Drops go round the columns in turn:
    // with 55 columns, drop 55 lands in column 0 again.
    if (m_drops.size() >= size_t(MaxDrops) || m_matrixWidth <= 0 || m_matrixHeight <= 0)
        return;
    MatrixDrop drop;
    drop.column = int(m_drops.size()) % m_matrixWidth;
    drop.row = random(m_matrixHeight);
    drop.speed = 1 + random(3);
    drop.brightness = random(100);
    m_drops.push_back(drop);
}

const std::vector<QRect>& MatrixRain::StepMatrix()
{
    m_changed.clear();
    for (MatrixDrop& drop : m_drops) {
        // The character changes on every tick; the drop moves only every `speed` ticks.
        DrawDrop(drop, randomChar());
        // A drop of speed 3 moves on ticks 0, 3 and 6, so speed 1 is the fastest.
        if (m_frameCount % drop.speed != 0)
            continue;
        ++drop.row;
        if (drop.row > m_matrixHeight + 1) {
            drop.row = 0;
            drop.speed = 1 + random(3);
            drop.brightness = random(100);
        }
    }
    ++m_frameCount;
    return m_changed;
}

int MatrixRain::randomChar()
{
    // With -1 DrawDrop finds no glyph and paints plain black cells.
    return m_matrixChars.isEmpty() ? -1 : random(int(m_matrixChars.size()));
}

int MatrixRain::tailRow(int row, int matrixHeight)
{
    // With 30 rows, a head at row 3 gives -37, then -6, then 25.
    int r = row - TailLength;
    while (r < 0)
        r += matrixHeight + 1;
    return r;
}

QRgb MatrixRain::levelColour(int level)
{
    return qRgb(level * 150 / 255, level, level * 100 / 255);
}

void MatrixRain::DrawDrop(const MatrixDrop& drop, int charIndex)
{
    const RainGlyph* glyph =
        charIndex >= 0 && size_t(charIndex) < m_glyphs.size() ? &m_glyphs[size_t(charIndex)] : nullptr;
    // Erasing comes first because the tail can wrap onto the head: with 39 rows, the tail row of a
    // head at row 5 is 5 again, and the character must win.
    fillCell(drop.column, tailRow(drop.row, m_matrixHeight), qRgb(0, 0, 0), nullptr);
    if (drop.row > 0)
        fillCell(drop.column, drop.row - 1, levelColour(trailLevel(drop.brightness)), glyph);
    fillCell(drop.column, drop.row, levelColour(headLevel(drop.brightness)), glyph);
}

// Puts a character into a cell with an opaque black background, so it replaces whatever stood there.
void MatrixRain::fillCell(int column, int row, QRgb colour, const RainGlyph* glyph)
{
    const QRect cell =
        QRect(column * charWidth, row * charHeight, charWidth, charHeight) & m_outCanvas.rect();
    if (cell.isEmpty())
        return;
    const int red = qRed(colour);
    const int green = qGreen(colour);
    const int blue = qBlue(colour);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_outCanvas.scanLine(y));
        // An offset into the coverage table, counted from the unclipped cell, so that a cell cut
        // by the surface's edge still shows the right part of its character.
        const int glyphRow = (y - row * charHeight) * charWidth;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const int ink = glyph ? glyph->coverage[size_t(glyphRow + x - column * charWidth)] : 0;
            line[x] = qRgb(red * ink / 255, green * ink / 255, blue * ink / 255);
        }
    }
    m_changed.push_back(cell);
}
