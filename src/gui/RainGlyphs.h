#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

class QFont;

// One character of the rain as coverage (0 = background, 255 = full ink) of an 8 x 12 pixel cell.
struct RainGlyph
{
    static constexpr int Width = 8;
    static constexpr int Height = 12;
    std::array<quint8, Width * Height> coverage{};
};

// Renders each character into its cell, the way text output puts it there: the top of the character's line
// at the top of the cell, left-aligned, antialiased.
std::vector<RainGlyph> renderRainGlyphs(const QString& chars, const QFont& font);
