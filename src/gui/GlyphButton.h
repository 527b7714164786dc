#pragma once

#include <QPushButton>

// A push button whose picture sits a fixed distance from its left edge, the caption centred in the room to
// the right of it.
class GlyphButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlyphButton)

public:
    GlyphButton(const QIcon& icon, const QString& text, int glyphMargin, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_glyphMargin;
};
