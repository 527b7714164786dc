/*
 * Paints a push button in two passes: the style draws the bare button, then the icon and the
 * caption are painted over it at places worked out from the margin and the icon size.
 */
#include "GlyphButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

GlyphButton::GlyphButton(const QIcon& icon, const QString& text, int glyphMargin, QWidget* parent)
    : QPushButton(icon, text, parent)
    , m_glyphMargin(glyphMargin)
{}

void GlyphButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Both are copied out before the option is emptied, as they are painted by hand further down.
    const QString text = option.text;
    const QIcon icon = option.icon;
    // The style draws the bevel and the focus frame; the picture and the caption are placed here.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QSize glyph = iconSize();
    const int shift = isDown() ? style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this) : 0;
    const int shiftDown = isDown() ? style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this) : 0;
    // With a margin of 8, a 24-pixel icon in an unpressed button 40 pixels high covers x 8 to 31,
    // so the caption's room starts at x 32.
    const QRect glyphRect(m_glyphMargin + shift, (height() - glyph.height()) / 2 + shiftDown, glyph.width(),
                          glyph.height());
    icon.paint(&painter, glyphRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const QRect textRect = rect().adjusted(glyphRect.right() + 1, 0, 0, 0).translated(shift, shiftDown);
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text,
                         QPalette::ButtonText);
}
