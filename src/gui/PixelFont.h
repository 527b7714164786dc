#pragma once

#include <QFont>

// The layouts give their fonts as character heights in pixels at 96 DPI; Qt scales pixel sizes for the
// screen's DPI itself.
inline QFont pixelFont(QFont font, int pixels, bool bold = false, bool underline = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}
