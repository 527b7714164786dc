#pragma once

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
    // `name` and `imageName` are the object names of the panel and its picture ("Panel4", "Image1");
    // `picture` names the picture to show.
    ChoicePanel(const QString& name, const QString& caption, const QString& imageName, const QString& picture,
                QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QLabel* image() const { return m_image; }
    QLabel* caption() const { return m_caption; }

signals:
    // A mouse button went down on the panel or its picture.
    void mouseDown(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* m_image = nullptr;
    QLabel* m_caption = nullptr;
    bool m_selected = false;
};
