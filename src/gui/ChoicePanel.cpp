#include "ChoicePanel.h"

#include "Pictures.h"
#include "PixelFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int kPictureSize = 32;
constexpr int kCaptionPixels = 16;
constexpr int kInnerMargin = 3;

} // namespace

ChoicePanel::ChoicePanel(FeedbackChoice choice, QWidget* parent)
    : QFrame(parent)
{
    const bool like = choice == FeedbackChoice::Like;
    const QString role = like ? QStringLiteral("like") : QStringLiteral("dislike");
    setObjectName(role + QLatin1String("Panel"));
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setLineWidth(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInnerMargin, 0, kInnerMargin, 0);
    layout->setSpacing(0);
    m_image = new QLabel(this);
    m_image->setObjectName(role + QLatin1String("Picture"));
    m_image->setFixedSize(kPictureSize, kPictureSize);
    m_image->setPixmap(Pictures::icon(like ? QStringLiteral("face-smile") : QStringLiteral("face-sad"))
                           .pixmap(QSize(kPictureSize, kPictureSize), devicePixelRatioF()));
    m_image->setScaledContents(true);
    layout->addWidget(m_image);

    m_caption = new QLabel(like ? tr("I like it!") : tr("I dislike it!"), this);
    m_caption->setObjectName(role + QLatin1String("Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFont(pixelFont(m_caption->font(), kCaptionPixels));
    layout->addWidget(m_caption, 1);
    // Balances the picture so that the caption sits in the middle of the whole panel.
    layout->addSpacing(kPictureSize);

    applyLook();
}

void ChoicePanel::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyLook();
}

void ChoicePanel::applyLook()
{
    // Colours from the application's palette, so that a change of the desktop's colours is followed.
    const QPalette style = QPalette();
    QPalette look = palette();
    look.setColor(QPalette::Window, style.color(m_selected ? QPalette::Highlight : QPalette::Button));
    look.setColor(QPalette::WindowText,
                  style.color(m_selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(look);
    setFrameStyle(QFrame::Panel | (m_selected ? QFrame::Sunken : QFrame::Raised));
}

void ChoicePanel::mousePressEvent(QMouseEvent* event)
{
    // Presses on the picture and the caption arrive here too: they act like presses on the panel.
    emit pressed(event->button());
    event->accept();
}

void ChoicePanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyLook();
}
