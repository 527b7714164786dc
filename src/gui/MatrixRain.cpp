/*
 * Animates falling characters in an off-screen image. restart records the window's size and calls
 * reseed, which blackens the image, works out the column and row counts and creates the drops.
 * Each tick then sends every drop through drawDrop and fillCell, which collect the cells they
 * touched. Characters and glyphs are parallel lists, so one random index picks both.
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

void MatrixRain::setCharacters(const QString& chars, std::vector<RainGlyph> glyphs)
{
    Q_ASSERT(size_t(chars.size()) == glyphs.size());
    m_characters = chars;
    m_glyphs = std::move(glyphs);
}

void MatrixRain::restart(QSize windowOuterSize, QSize surfaceSize)
{
    m_frameCount = 0;
    m_outerWidthPx = windowOuterSize.width();
    m_outerHeightPx = windowOuterSize.height();
    reseed(surfaceSize);
}

void MatrixRain::reseed(QSize surfaceSize)
{
    if (m_canvas.size() != surfaceSize)
        m_canvas = QImage(surfaceSize, QImage::Format_RGB32);
    m_canvas.fill(Qt::black);
    // The counts come from the window's outer size, not the surface's, so a drop may stand beyond
    // the image; fillCell clips it.
    m_columns = m_outerWidthPx / kCharWidth;
    m_rows = m_outerHeightPx / kCharHeight;
    seedDrops();
}

void MatrixRain::seedDrops()
{
    m_drops.clear();
    // Two drops for every column.
    for (int i = 0; i < 2 * m_columns; ++i)
        addDrop();
}

void MatrixRain::addDrop()
{
    if (m_drops.size() >= size_t(kMaxDrops) || m_columns <= 0 || m_rows <= 0)
        return;
    RainDrop drop;
    // Deals the drops out in turn: with 80 columns, drops 0 and 80 both fall in column 0.
    drop.column = int(m_drops.size()) % m_columns;
    drop.row = random(m_rows);
    drop.speed = 1 + random(3);
    drop.brightness = random(100);
    m_drops.push_back(drop);
}

const std::vector<QRect>& MatrixRain::tick()
{
    m_changed.clear();
    for (RainDrop& drop : m_drops) {
        // The character changes on every tick; the drop moves only every `speed` ticks.
        drawDrop(drop, randomChar());
        // A drop of speed 3 moves on frames 0, 3, 6 and so on.
        if (m_frameCount % drop.speed != 0)
            continue;
        ++drop.row;
        if (drop.row > m_rows + 1) {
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
    // With no characters the index is -1; drawDrop then finds no glyph and the cells are painted
    // black.
    return m_characters.isEmpty() ? -1 : random(int(m_characters.size()));
}

int MatrixRain::tailRow(int row, int rows)
{
    // Wraps above the top, more than once on a short surface: with 20 rows, row 0 gives -40, -19,
    // then 2.
    int r = row - kTailLength;
    while (r < 0)
        r += rows + 1;
    return r;
}

QRgb MatrixRain::levelColour(int level)
{
    return qRgb(level * 150 / 255, level, level * 100 / 255);
}

void MatrixRain::drawDrop(const RainDrop& drop, int charIndex)
{
    const RainGlyph* glyph =
        charIndex >= 0 && size_t(charIndex) < m_glyphs.size() ? &m_glyphs[size_t(charIndex)] : nullptr;
    // The erasing comes first because tail and head can meet: with 39 rows and the head at row 5,
    // tailRow also gives 5, and the head has to win.
    fillCell(drop.column, tailRow(drop.row, m_rows), qRgb(0, 0, 0), nullptr);
    if (drop.row > 0)
        fillCell(drop.column, drop.row - 1, levelColour(trailLevel(drop.brightness)), glyph);
    fillCell(drop.column, drop.row, levelColour(headLevel(drop.brightness)), glyph);
}

// Puts a character into a cell with an opaque black background, so it replaces whatever stood there.
void MatrixRain::fillCell(int column, int row, QRgb colour, const RainGlyph* glyph)
{
    const QRect cell =
        QRect(column * kCharWidth, row * kCharHeight, kCharWidth, kCharHeight) & m_canvas.rect();
    if (cell.isEmpty())
        return;
    const int red = qRed(colour);
    const int green = qGreen(colour);
    const int blue = qBlue(colour);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
        // Measured from the unclipped cell, so a cell cut by the surface's edge still shows the
        // right part of its glyph.
        const int glyphRow = (y - row * kCharHeight) * kCharWidth;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const int ink = glyph ? glyph->coverage[size_t(glyphRow + x - column * kCharWidth)] : 0;
            line[x] = qRgb(red * ink / 255, green * ink / 255, blue * ink / 255);
        }
    }
    m_changed.push_back(cell);
}
