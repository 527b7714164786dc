#pragma once

#include "FeedbackRules.h"

#include <QFrame>

class QLabel;

// One of the feedback form's two choices ("I like it!", "I dislike it!"): a panel with a picture at its left
// and a caption. Its look tells whether it is selected: raised in the button colour when not, lowered in the
// highlight colour when it is.
class ChoicePanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoicePanel)

public:
    // The panel of one choice: its caption and picture, and its object names ("likePanel", "likePicture",
    // "likeCaption"; "dislike..." for the other).
    explicit ChoicePanel(FeedbackChoice choice, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QLabel* image() const { return m_image; }
    QLabel* caption() const { return m_caption; }

signals:
    // A mouse button went down on the panel or its picture.
    void pressed(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* m_image = nullptr;
    QLabel* m_caption = nullptr;
    bool m_selected = false;
};
