/*
 * Shows a small frameless notice in a corner of the primary screen, which unfolds, closes itself
 * after a countdown and opens a web page when its link is clicked. The constructor builds the
 * widgets and starts three timers, for the reveal, the countdown and the link's hover colour.
 * Unfolding and folding share one animation that changes the window's mask, never its size. Mouse
 * events of the child widgets arrive in eventFilter(), which opens the link, swallows them or
 * hands them to the dragger. Each way out calls close(), and closeEvent() stops the timers.
 */
#include "UpdateNotice.h"

#include "Pictures.h"
#include "PixelFont.h"
#include "Shell.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;
constexpr int kScreenMargin = 5;
constexpr int kImageSize = 60;
constexpr int kIconSize = 48;
constexpr int kLabelMargin = 3;
constexpr int kCloseColumnWidth = 22;
constexpr int kCloseIconSize = 16;
constexpr int kFontPixels = 11;
constexpr int kLabelFontPixels = 13;
constexpr int kAnimationMs = 100;

// A box layout without margins or spacing: the sizes of the layout are the widgets' own.
template<typename Box> Box* tightLayout(QWidget* parent)
{
    auto* box = new Box(parent);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

UpdateNotice::UpdateNotice(Content content, Shell& shell, QWidget* focusBackTo, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(std::move(content))
    , m_shell(shell)
    , m_focusBackTo(focusBackTo)
    , m_pointer([] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("updateNotice"));
    // The notice appears by itself, so it must not take the keyboard away from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kClientWidth, kClientHeight);
    // Set before the labels are made, because their fonts are derived from font().
    setFont(pixelFont(font(), kFontPixels));
    QPalette background = palette();
    // The automatic background fill uses the Window colour, so the button colour is copied into
    // that role.
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    auto* frameLayout = tightLayout<QVBoxLayout>(this);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frameLayout->addWidget(m_frame);

    auto* row = tightLayout<QHBoxLayout>(m_frame);

    m_icon = new QLabel(m_frame);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setContentsMargins(kLabelMargin, kLabelMargin, kLabelMargin, kLabelMargin);
    // 60 + 2 * 3 = 66 pixels, which fits the height of 68 with one pixel of frame above and below.
    m_icon->setFixedSize(kImageSize + 2 * kLabelMargin, kImageSize + 2 * kLabelMargin);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    m_textColumn = new QWidget(m_frame);
    m_textColumn->setObjectName(QStringLiteral("textColumn"));
    auto* middle = tightLayout<QVBoxLayout>(m_textColumn);
    m_heading = new QLabel(m_textColumn);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setContentsMargins(kLabelMargin, kLabelMargin, kLabelMargin, kLabelMargin);
    m_heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_heading->setFont(pixelFont(font(), kLabelFontPixels, true));
    middle->addWidget(m_heading);
    m_link = new QLabel(m_textColumn);
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setWordWrap(true);
    m_link->setFont(pixelFont(font(), kLabelFontPixels, false, true));
    m_link->setCursor(Qt::PointingHandCursor);
    middle->addWidget(m_link, 1);
    row->addWidget(m_textColumn, 1);

    m_closeColumn = new QWidget(m_frame);
    m_closeColumn->setObjectName(QStringLiteral("closeColumn"));
    m_closeColumn->setFixedWidth(kCloseColumnWidth);
    auto* right = tightLayout<QVBoxLayout>(m_closeColumn);
    m_closeButton = new QPushButton(m_closeColumn);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(kCloseColumnWidth, kCloseColumnWidth);
    m_closeButton->setIcon(Pictures::icon(QStringLiteral("close")));
    m_closeButton->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    right->addWidget(m_closeButton);
    right->addStretch(1);
    row->addWidget(m_closeColumn);

    // The drag surfaces, and the two that must neither drag nor pass their presses on to m_frame.
    for (QWidget* w : {static_cast<QWidget*>(m_frame), static_cast<QWidget*>(m_icon), m_textColumn,
                       static_cast<QWidget*>(m_heading), static_cast<QWidget*>(m_link), m_closeColumn})
        w->installEventFilter(this);
    connect(m_closeButton, &QPushButton::clicked, this, &UpdateNotice::dismiss);

    // The reveal waits for the event loop, so whoever creates the notice finishes first. Nothing
    // is shown by the constructor itself.
    m_revealTimer = makeTimer("revealTimer", 1, &UpdateNotice::reveal);
    m_closeTimer = makeTimer("closeTimer", 1000, &UpdateNotice::countDown);
    m_hoverTimer = makeTimer("hoverTimer", 100, &UpdateNotice::trackHover);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    // Each step clips the window to the current rectangle; the layout inside stays as it is.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMask(QRegion(value.toRect())); });

    fillText();
    m_revealTimer->start();
    m_closeTimer->start();
    m_hoverTimer->start();
}

UpdateNotice::~UpdateNotice() = default;

// The timer belongs to the notice, is not started here and repeats, which is why reveal() and
// countDown() stop their own timers.
QTimer* UpdateNotice::makeTimer(const char* name, int intervalMs, void (UpdateNotice::*tick)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, tick);
    return timer;
}

void UpdateNotice::fillText()
{
    m_icon->setPixmap(Pictures::icon(QStringLiteral("chainwave-studio"))
                          .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    // Desktop coordinates: the top right corner of the primary screen, wherever that screen lies.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // On a primary screen 1920 wide at the origin this gives x = 1920 - 320 - 5 = 1595 and y =
        // 5. The full geometry is used, including space taken by panels or a taskbar.
        const QRect screen = primary->geometry();
        move(screen.x() + screen.width() - kClientWidth - kScreenMargin, screen.y() + kScreenMargin);
    }
    m_heading->setText(tr("UPDATE AVAILABLE"));
    m_link->setText(tr("Click to download") + QLatin1Char(' ') + m_content.productName + QLatin1Char(' ') +
                    m_content.serviceVersion);
}

QString UpdateNotice::linkAddress() const
{
    // The address comes from the network, possibly over plain http: only a web address is handed to the
    // desktop, never a local file or another kind of link.
    return isWebAddress(m_content.downloadUrl) ? m_content.downloadUrl : m_content.homePage;
}

// Runs the mask between a single pixel in the middle and the whole window, then calls `done`.
// Starting a new run abandons the one before it.
void UpdateNotice::animate(bool show, const std::function<void()>& done)
{
    const QRect full = rect();
    // For the 320 x 68 window this is the one pixel at (159, 33).
    const QRect centre(full.center(), QSize(1, 1));
    m_animation->stop();
    // Drops the previous run's callback. Otherwise the end of the closing run would also call the
    // reveal's clearMask() and show the whole notice for a moment before it closes.
    disconnect(m_animationDone);
    m_animation->setStartValue(show ? centre : full);
    m_animation->setEndValue(show ? full : centre);
    m_animationDone = connect(m_animation, &QVariantAnimation::finished, this, done);
    // The first mask is in place before the animation's first step, so the window is not seen
    // whole at the start.
    setMask(QRegion(show ? centre : full));
    m_animation->start();
}

void UpdateNotice::reveal()
{
    m_revealTimer->stop();
    // Comes before show(), so that the window first appears already masked. At the end the mask
    // goes altogether.
    animate(true, [this] { clearMask(); });
    show();
    // Some desktops activate a new window in spite of the attribute set in the constructor, so the
    // activation is handed back.
    if (m_focusBackTo)
        m_focusBackTo->activateWindow();
}

// Called once a second: with 3 seconds left, the third call reaches 0 and starts the closing.
void UpdateNotice::countDown()
{
    --m_secondsLeft;
    if (m_secondsLeft > 0)
        return;
    // Stopped first, or each further second would start the closing animation again.
    m_closeTimer->stop();
    animate(false, [this] {
        // Closed before the mask is removed, so the full notice does not flash up again.
        close();
        clearMask();
    });
}

// Compares the pointer's position with the link ten times a second instead of waiting for enter
// and leave events. The colours are read from the application's palette each time, so a change of
// theme is picked up too.
void UpdateNotice::trackHover()
{
    const bool over = m_link->rect().contains(m_link->mapFromGlobal(m_pointer()));
    const QPalette style = QGuiApplication::palette();
    const QColor colour = style.color(over ? QPalette::Highlight : QPalette::WindowText);
    // Setting a palette causes a repaint, so nothing is done while the colour stays the same.
    if (m_link->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette label = m_link->palette();
    label.setColor(QPalette::WindowText, colour);
    m_link->setPalette(label);
}

void UpdateNotice::openDownload()
{
    m_shell.openUrl(QUrl(linkAddress()));
    close();
}

// Closes at once, without folding. Stopping the animation also keeps its callback from running,
// whether the notice was opening or closing.
void UpdateNotice::dismiss()
{
    m_animation->stop();
    clearMask();
    close();
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // The cast is valid only because the test above lets nothing but mouse events through.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == m_link) {
        // The link opens on release of the left button inside the label, so a press can still be
        // taken back by moving off it. Its other mouse events are swallowed and never start a
        // drag.
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            m_link->rect().contains(mouse->position().toPoint()))
            openDownload();
        return true;
    }
    if (watched == m_textColumn)
        return true;
    // Qt sends a double click in place of the second press, so it has to start a drag as well.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        m_dragger.press(*mouse);
    else if (type == QEvent::MouseMove)
        m_dragger.move(*mouse);
    else
        m_dragger.release();
    // Consumed here; otherwise the event would travel on to the parent widget and reach the
    // dragger a second time.
    return true;
}

// This and the next two handlers serve mouse events that reach the notice itself and not one of
// the filtered children.
void UpdateNotice::mousePressEvent(QMouseEvent* event)
{
    m_dragger.press(*event);
}

void UpdateNotice::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.move(*event);
}

void UpdateNotice::mouseReleaseEvent(QMouseEvent*)
{
    m_dragger.release();
}

void UpdateNotice::closeEvent(QCloseEvent* event)
{
    // A closed notice is never shown again: its timers have nothing left to do.
    m_revealTimer->stop();
    m_closeTimer->stop();
    m_hoverTimer->stop();
    QWidget::closeEvent(event);
}
