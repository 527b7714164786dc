/*
 * Draws each UTF-16 unit of the text in white on a black cell and reads the pixels back as ink
 * coverage, in input order.
 */
#include "RainGlyphs.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

std::vector<RainGlyph> renderRainGlyphs(const QString& chars, const QFont& font)
{
    std::vector<RainGlyph> glyphs;
    glyphs.reserve(size_t(chars.size()));
    // drawText() positions the baseline, so the ascent puts the top of the line at y = 0.
    const int baseline = QFontMetrics(font).ascent();
    for (const QChar c : chars) {
        QImage cell(RainGlyph::Width, RainGlyph::Height, QImage::Format_RGB32);
        cell.fill(Qt::black);
        {
            QPainter painter(&cell);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(0, baseline), QString(c));
        }
        RainGlyph glyph;
        for (int y = 0; y < RainGlyph::Height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
            // White on black makes one channel enough to give the coverage. Pixel x = 3, y = 2
            // lands at 2 * 8 + 3 = 19.
            for (int x = 0; x < RainGlyph::Width; ++x)
                glyph.coverage[size_t(y * RainGlyph::Width + x)] = quint8(qGreen(line[x]));
        }
        glyphs.push_back(glyph);
    }
    return glyphs;
}
