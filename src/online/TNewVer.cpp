/*
 * Shows a small frameless notice in the top right corner of the primary screen, with a line of
 * text that opens a download. The constructor builds the widgets and starts three timers; from
 * there the event loop drives it: one tick shows the window, one-second ticks count down to its
 * closing, and faster ones recolour the link under the pointer. Opening and timed closing both go
 * through animate(), which grows or shrinks the window's mask and then calls a completion
 * function. Mouse events on the child widgets arrive in eventFilter(), which sorts them into link
 * clicks and window drags.
 */
#include "TNewVer.h"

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

TNewVer::TNewVer(Content content, Shell& shell, QWidget* focusBackTo, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(std::move(content))
    , m_shell(shell)
    , m_focusBackTo(focusBackTo)
    , m_pointer([] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("NewVer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(PixelFont(font(), kFontPixels));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    auto* frameLayout = tightLayout<QVBoxLayout>(this);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frameLayout->addWidget(Panel1);

    auto* row = tightLayout<QHBoxLayout>(Panel1);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContentsMargins(kLabelMargin, kLabelMargin, kLabelMargin, kLabelMargin);
    Image1->setFixedSize(kImageSize + 2 * kLabelMargin, kImageSize + 2 * kLabelMargin);
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(Image1, 0, Qt::AlignTop);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* middle = tightLayout<QVBoxLayout>(Panel2);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setContentsMargins(kLabelMargin, kLabelMargin, kLabelMargin, kLabelMargin);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(PixelFont(font(), kLabelFontPixels, true));
    middle->addWidget(Label1);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setFont(PixelFont(font(), kLabelFontPixels, false, true));
    Label2->setCursor(Qt::PointingHandCursor);
    middle->addWidget(Label2, 1);
    row->addWidget(Panel2, 1);

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(kCloseColumnWidth);
    auto* right = tightLayout<QVBoxLayout>(Panel3);
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(kCloseColumnWidth, kCloseColumnWidth);
    Button1->setIcon(Pictures::icon(QStringLiteral("close")));
    Button1->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setFocusPolicy(Qt::NoFocus);
    right->addWidget(Button1);
    right->addStretch(1);
    row->addWidget(Panel3);

    // The drag surfaces, and the two that must neither drag nor pass their presses on to Panel1.
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1), Panel2,
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), Panel3})
        w->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);

    // The 1 ms interval moves the first showing into the event loop, after the constructor has
    // returned, so the caller can still use setPointerSource() before anything appears.
    TimerStart = makeTimer("TimerStart", 1, &TNewVer::TimerStartTimer);
    TimerClose = makeTimer("TimerClose", 1000, &TNewVer::TimerCloseTimer);
    TimerLink = makeTimer("TimerLink", 100, &TNewVer::TimerLinkTimer);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMask(QRegion(value.toRect())); });

    FormCreate();
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer() = default;

QTimer* TNewVer::makeTimer(const char* name, int intervalMs, void (TNewVer::*tick)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, tick);
    return timer;
}

void TNewVer::FormCreate()
{
    Image1->setPixmap(Pictures::icon(QStringLiteral("chainwave-studio"))
                          .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    // Desktop coordinates: the top right corner of the primary screen, wherever that screen lies.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // On a screen 1920 pixels wide that starts at 0, x is 0 + 1920 - 320 - 5 = 1595 and y is
        // 5; one that starts at 1920 gives 3515.
        const QRect screen = primary->geometry();
        move(screen.x() + screen.width() - kClientWidth - kScreenMargin, screen.y() + kScreenMargin);
    }
    Label1->setText(tr("UPDATE AVAILABLE"));
    Label2->setText(tr("Click to download") + QLatin1Char(' ') + m_content.ProductName + QLatin1Char(' ') +
                    m_content.ServiceVersion);
}

QString TNewVer::linkAddress() const
{
    // The address comes from the network, possibly over plain http: only a web address is handed to the
    // desktop, never a local file or another kind of link.
    return isWebAddress(m_content.DownloadURL) ? m_content.DownloadURL : m_content.HomePageAddress;
}

// The window keeps its size; only its mask runs between the full 320 by 68 and the single pixel at
// (159, 33). `done` is called when the animation reaches its end; a stop() part way, as in
// Button1Click(), drops it.
void TNewVer::animate(bool show, const std::function<void()>& done)
{
    const QRect full = rect();
    const QRect centre(full.center(), QSize(1, 1));
    m_animation->stop();
    // Without this the completion of the previous call would run as well when the new animation
    // ends.
    disconnect(m_animationDone);
    m_animation->setStartValue(show ? centre : full);
    m_animation->setEndValue(show ? full : centre);
    m_animationDone = connect(m_animation, &QVariantAnimation::finished, this, done);
    // The starting shape is set here because TimerStartTimer() calls show() next, and the unmasked
    // window would otherwise flash up.
    setMask(QRegion(show ? centre : full));
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    // The timer repeats, so it has to be stopped or the opening would start over with every tick.
    TimerStart->stop();
    animate(true, [this] { clearMask(); });
    show();
    if (m_focusBackTo)
        m_focusBackTo->activateWindow();
}

void TNewVer::TimerCloseTimer()
{
    // The count starts at 11 and drops once a second: after ten ticks it is 1 and the notice
    // stays, the eleventh makes it 0 and starts the closing.
    --CloseCountdown;
    if (CloseCountdown > 0)
        return;
    TimerClose->stop();
    // The mask is cleared only after close() has hidden the window; the other way round the full
    // notice would show again for a moment.
    animate(false, [this] {
        close();
        clearMask();
    });
}

// Polls the pointer ten times a second. The colours come from the application's palette on each
// tick, so a changed colour scheme is picked up too.
void TNewVer::TimerLinkTimer()
{
    const bool over = Label2->rect().contains(Label2->mapFromGlobal(m_pointer()));
    const QPalette style = QGuiApplication::palette();
    const QColor colour = style.color(over ? QPalette::Highlight : QPalette::WindowText);
    // Setting a palette causes a repaint, so it is done only when the colour changes.
    if (Label2->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette label = Label2->palette();
    label.setColor(QPalette::WindowText, colour);
    Label2->setPalette(label);
}

void TNewVer::Label2Click()
{
    m_shell.openUrl(QUrl(linkAddress()));
    close();
}

void TNewVer::Button1Click()
{
    // Stopping drops the pending completion, and clearMask() removes a shape left half way.
    m_animation->stop();
    clearMask();
    close();
}

// Returning true ends a mouse event here, so that a press on a child does not also travel up to
// its parents and get handled twice. Other events go on to their widgets.
bool TNewVer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == Label2) {
        // Qt sends the release to the widget that got the press, even when the pointer has since
        // left it; the rect test lets the user cancel by moving off the text.
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            Label2->rect().contains(mouse->position().toPoint()))
            Label2Click();
        return true;
    }
    if (watched == Panel2)
        return true;
    // Qt delivers the second press of a quick pair as a double click; treating it as a press lets
    // a drag start from it.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        FormMouseDown(mouse);
    else if (type == QEvent::MouseMove)
        FormMouseMove(mouse);
    else
        FormMouseUp(mouse);
    return true;
}

void TNewVer::mousePressEvent(QMouseEvent* event)
{
    FormMouseDown(event);
}

void TNewVer::mouseMoveEvent(QMouseEvent* event)
{
    FormMouseMove(event);
}

void TNewVer::mouseReleaseEvent(QMouseEvent* event)
{
    FormMouseUp(event);
}

void TNewVer::closeEvent(QCloseEvent* event)
{
    // A closed notice is never shown again: its timers have nothing left to do.
    TimerStart->stop();
    TimerClose->stop();
    TimerLink->stop();
    QWidget::closeEvent(event);
}

void TNewVer::FormMouseDown(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    dragging = true;
    // Global coordinates are needed because the window moves along with the pointer, which would
    // distort local positions.
    const QPoint p = event->globalPosition().toPoint();
    dx = p.x();
    dy = p.y();
}

void TNewVer::FormMouseMove(QMouseEvent* event)
{
    if (!dragging)
        return;
    const QPoint p = event->globalPosition().toPoint();
    // Moves by the distance since the last event: with dx at 1000 and the pointer at 1010 the
    // window goes 10 to the right, and dx becomes 1010 so that this step is not counted again.
    move(x() + p.x() - dx, y() + p.y() - dy);
    dx = p.x();
    dy = p.y();
}

void TNewVer::FormMouseUp(QMouseEvent*)
{
    dragging = false;
}
