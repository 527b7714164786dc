/*
 * Builds a fixed-size black dialog by hand, runs the character rain behind its panel and connects
 * the buttons, link and menu to their pages. One timer steps the rain and invalidates the changed
 * cells, which paintEvent copies from the rain's image; a second timer slides the content panel
 * aside to show the picture beneath. The rain counts in device pixels and the widgets in logical
 * ones, so m_canvasDpr links the two and must change together with the image. Screen and DPI
 * changes restart the rain, while an event filter on the passive surfaces turns mouse events into
 * window dragging and the two double-clicks.
 */
#include "TAboutBox.h"

#include "AboutPages.h"
#include "EggTimer.h"
#include "LinkLabel.h"
#include "Pictures.h"
#include "Prompts.h"
#include "Shell.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <utility>

namespace {

constexpr QSize kClientSize(446, 374);
constexpr QSize kPanelSize(350, 291);
constexpr QSize kEggSize(324, 220);
constexpr QSize kLogoSize(344, 105);
constexpr QSize kIconSize(32, 32);

QFont tahoma(int pixelSize)
{
    QFont font;
    // Tahoma where it is installed; the desktop's sans-serif face serves elsewhere.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    // A size in pixels, not points, keeps the text in step with the fixed label and button
    // rectangles whatever the screen's logical DPI.
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* pictureLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A child widget leaves its background unpainted unless autoFillBackground is set, and the rain
// would show through. tmTimerTimer also relies on these panels being opaque when it skips the
// cells under them.
QWidget* blackPanel(QWidget* parent, const char* name, QSize size)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->resize(size);
    panel->setAutoFillBackground(true);
    setColour(panel, QPalette::Window, Qt::black);
    return panel;
}

// Buttons with a white caption need a dark face to be read on the black box.
const char kButtonStyle[] =
    "QPushButton { color: white; background-color: #1c1c1c; border: 1px solid #5c5c5c;"
    " border-radius: 3px; padding: 0 10px; }"
    "QPushButton:hover { background-color: #2a2a2a; border-color: #8c8c8c; }"
    "QPushButton:pressed { background-color: #101010; }"
    "QPushButton:focus { border-color: #32cd32; }";

} // namespace

// The prompts and shell are kept as references, so both must outlive the dialog. buildUi has to
// run first, since the lines after it fill in the widgets it creates.
TAboutBox::TAboutBox(AboutBoxInfo info, Prompts& prompts, Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_info(std::move(info))
    , m_prompts(prompts)
    , m_shell(shell)
{
    buildUi();

    const QString matrixChars = QStringLiteral("tarn");
    // The glyphs are rendered once and not again on a DPI change, because the rain's cells have a
    // fixed size in device pixels.
    m_rain.setMatrixChars(matrixChars, RenderRainGlyphs(matrixChars, tahoma(MatrixRain::charHeight)));
    StartMatrix();

    setWindowTitle(tr("About %1").arg(m_info.ProductName));
    Label2->setText(m_info.ProductName + QLatin1Char(' ') + m_info.VersionString);
    BitBtn1->setText(tr("OK"));
    BitBtn2->setText(tr("Info"));
    Acknowledgements1->setText(tr("Acknowledgements..."));
    Howtouninstall1->setText(tr("How to uninstall..."));
    License1->setText(tr("License..."));

    HighDPIImageYukle();
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);

    // The available geometry leaves out task bars and docks, so the box is centred in the space
    // that is free for windows.
    if (const QScreen* s = screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::buildUi()
{
    setObjectName(QStringLiteral("AboutBox"));
    setFixedSize(kClientSize);
    // The rain's image paints every pixel of the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setColour(this, QPalette::Window, Qt::black);

    // The hidden picture lies under the content panel, so it is made first.
    PanelEgg = blackPanel(this, "PanelEgg", kEggSize);
    ImageEgg = pictureLabel(PanelEgg, "ImageEgg", QRect(QPoint(0, 0), kEggSize));
    PanelEgg->hide();

    Panel1 = blackPanel(this, "Panel1", kPanelSize);
    Panel1->move((kClientSize.width() - kPanelSize.width()) / 2,
                 (kClientSize.height() - kPanelSize.height()) / 2);

    Image2 = pictureLabel(Panel1, "Image2", QRect(QPoint(3, 8), kLogoSize));

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    // The frame is 34 pixels wide: the 32-pixel icon plus the 1-pixel line on either side.
    Bevel1->setGeometry(14, 127, 34, 34);
    VirtualImage1 = pictureLabel(Bevel1, "VirtualImage1", QRect(QPoint(1, 1), kIconSize));

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(56, 124, 290, 40);
    Label2->setFont(tahoma(16));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColour(Label2, QPalette::WindowText, Qt::white);

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(47, 188, 122, 33);
    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(181, 188, 122, 33);
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setFont(tahoma(16));
        button->setStyleSheet(QLatin1String(kButtonStyle));
        // A press a button does not use (the middle button) must not reach the panel and drag the window.
        button->setAttribute(Qt::WA_NoMousePropagation);
    }
    BitBtn1->setDefault(true);
    // The arrow stands at the right of the caption.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    BitBtn2->setIcon(Pictures::icon(QStringLiteral("arrow")));
    BitBtn2->setIconSize(QSize(16, 16));

    Label5 = new LinkLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(0, 256, kPanelSize.width(), 22);
    Label5->setAlignment(Qt::AlignCenter);
    QFont linkFont = tahoma(13);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    setColour(Label5, QPalette::WindowText, QColor(0, 255, 0)); // lime
    Label5->setText(AboutPages::siteName(m_info.siteUrl));
    Label5->setToolTip(m_info.siteUrl);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The actions start without text; the constructor gives them their captions.
    Acknowledgements1 = PopupMenu1->addAction(QString());
    Acknowledgements1->setObjectName(QStringLiteral("Acknowledgements1"));
    Howtouninstall1 = PopupMenu1->addAction(QString());
    Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
    License1 = PopupMenu1->addAction(QString());
    License1->setObjectName(QStringLiteral("License1"));

    // Both timers stand still here: StartMatrix starts the first, and a double-click on the icon
    // starts the second.
    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));

    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
    connect(Label5, &LinkLabel::clicked, this, &TAboutBox::Label5Click);
    connect(Acknowledgements1, &QAction::triggered, this, &TAboutBox::Acknowledgements1Click);
    connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(License1, &QAction::triggered, this, &TAboutBox::License1Click);

    // The surfaces that drag the window; the buttons and the link keep their mouse.
    for (QWidget* surface : {static_cast<QWidget*>(this), Panel1, static_cast<QWidget*>(Image2),
                             static_cast<QWidget*>(Bevel1), static_cast<QWidget*>(VirtualImage1),
                             static_cast<QWidget*>(Label2), PanelEgg, static_cast<QWidget*>(ImageEgg)})
        surface->installEventFilter(this);
}

QIcon TAboutBox::AddAppIcon() const
{
    const QIcon appIcon = QApplication::windowIcon();
    return appIcon.isNull() ? Pictures::icon(QStringLiteral("chainwave-studio")) : appIcon;
}

// Renders the pictures for the window's present pixel ratio, which is why it runs again after a
// DPI change: at ratio 2 the 32-pixel icon is requested with 64 device pixels. The labels scale
// whatever they get to their own size.
void TAboutBox::HighDPIImageYukle()
{
    const qreal dpr = devicePixelRatioF();
    Image2->setPixmap(Pictures::icon(QStringLiteral("tarnwick-logo-big-ai-black")).pixmap(kLogoSize, dpr));
    ImageEgg->setPixmap(Pictures::icon(QStringLiteral("cat")).pixmap(kEggSize, dpr));
    VirtualImage1->setPixmap(AddAppIcon().pixmap(kIconSize, dpr));
}

QSize TAboutBox::deviceSize(QSize logical) const
{
    const qreal dpr = devicePixelRatioF();
    // At ratio 1.25 the 446 x 374 window gives 557.5 x 467.5, rounded to 558 x 468.
    return QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr));
}

// The rain works in device pixels; the window in its own (logical) ones.
QRect TAboutBox::toWindow(const QRect& surfaceRect) const
{
    // Uses the ratio the image was made for, which can differ for a moment from the window's
    // present one. The result is rounded outwards so that no edge of a cell is missed: at 1.5, a
    // cell at x 8 with width 8 covers 5.33 to 10.67 and becomes x 5 with width 6.
    const qreal dpr = m_canvasDpr;
    return QRectF(surfaceRect.x() / dpr, surfaceRect.y() / dpr, surfaceRect.width() / dpr,
                  surfaceRect.height() / dpr)
        .toAlignedRect();
}

// Notes the ratio and DPI it starts at, which dpiMayHaveChanged compares against later. The column
// and row counts come from the outer frame but the image from the client area, so some cells may
// fall outside the image and are clipped there.
void TAboutBox::StartMatrix()
{
    m_startedAtDpr = devicePixelRatioF();
    m_startedAtDpi = windowDpi();
    m_canvasDpr = devicePixelRatioF();
    m_rain.StartMatrix(deviceSize(frameGeometry().size()), deviceSize(size()));
    tmTimer->start(RainIntervalMs);
    update();
}

// Makes a new image for the present size and ratio but leaves the column and row counts, the noted
// DPI and the timer as they are.
void TAboutBox::InitMatrix()
{
    m_canvasDpr = devicePixelRatioF();
    m_rain.InitMatrix(deviceSize(size()));
    update();
}

void TAboutBox::tmTimerTimer()
{
    const std::vector<QRect>& cells = m_rain.StepMatrix();
    const QRect panel = Panel1->geometry();
    // While the picture is hidden this is a null rectangle, which contains nothing, so no cell is
    // skipped on its account.
    const QRect egg = PanelEgg->isVisible() ? PanelEgg->geometry() : QRect();
    for (const QRect& cell : cells) {
        const QRect area = toWindow(cell);
        // A cell under an opaque panel shows only when the panel moves away, and that repaints it anyway.
        if (panel.contains(area) || egg.contains(area))
            continue;
        update(area);
    }
}

void TAboutBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QImage& canvas = m_rain.outCanvas();
    const QRect covered = toWindow(canvas.rect());
    const qreal dpr = m_canvasDpr;
    for (const QRect& area : event->region()) {
        // Qt does not clear an opaque-paint window beforehand, so whatever the image fails to
        // cover has to be blackened here.
        if (!covered.contains(area))
            painter.fillRect(area, Qt::black);
        const QRect shown = area & covered;
        if (shown.isEmpty())
            continue;
        // The same area in the image's device pixels: at ratio 1.5, window x 5 with width 6 reads
        // from 7.5 with width 9.
        const QRectF source(shown.x() * dpr, shown.y() * dpr, shown.width() * dpr, shown.height() * dpr);
        painter.drawImage(QRectF(shown), canvas, source);
    }
}

void TAboutBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    InitMatrix();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The native window handle exists only once the window has been created, so the screen is
    // hooked up here and not in the constructor. The m_watchedScreen test keeps later shows from
    // connecting a second time.
    if (QWindow* window = windowHandle(); window && !m_watchedScreen) {
        connect(window, &QWindow::screenChanged, this, &TAboutBox::watchScreen);
        watchScreen(window->screen());
    }
}

void TAboutBox::watchScreen(QScreen* screen)
{
    // Drops the connections from the old screen to this dialog, so that a DPI change there no
    // longer reaches it.
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TAboutBox::dpiMayHaveChanged);
    dpiMayHaveChanged();
}

// A move to a screen of another DPI, or a change of the screen's DPI: the rain restarts with the window's new
// size in device pixels, and the pictures are rendered afresh.
void TAboutBox::dpiMayHaveChanged()
{
    // The constructor has already run StartMatrix, so the noted values are real ones and not the
    // initial zeros. StartMatrix below notes the new values, and a repeated signal without a
    // further change ends here.
    if (qFuzzyCompare(devicePixelRatioF(), m_startedAtDpr) && qFuzzyCompare(windowDpi(), m_startedAtDpi))
        return;
    StartMatrix();
    HighDPIImageYukle();
}

qreal TAboutBox::windowDpi() const
{
    const QScreen* s = screen();
    // The logical DPI is multiplied by the pixel ratio: 96 at ratio 1.5 gives 144. Without a
    // screen, 96 stands in.
    return s ? s->logicalDotsPerInch() * devicePixelRatioF() : 96.0;
}

qreal TAboutBox::systemDpi()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() * s->devicePixelRatio() : 96.0;
}

// Returning true ends the handling of a mouse event here, so a press on a label is not passed on
// to the panel and window beneath it and handled again.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (mouse.button() == Qt::LeftButton) {
            if (watched == VirtualImage1)
                VirtualImage1DblClick();
            else if (watched == ImageEgg)
                ImageEggDblClick();
        }
        // Qt sends a double-click in place of the second press, so a drag that begins with it must
        // be started here as well.
        dragMouseDown(mouse);
        return true;
    }
    case QEvent::MouseButtonPress:
        dragMouseDown(static_cast<const QMouseEvent&>(*event));
        return true;
    case QEvent::MouseMove:
        dragMouseMove(static_cast<const QMouseEvent&>(*event));
        return true;
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::dragMouseDown(const QMouseEvent& event)
{
    if (event.button() == Qt::RightButton)
        return;
    dragging = true;
    // dx and dy hold the pointer's last global position, not an offset within the window. Local
    // coordinates would not do, since they shift as the window moves under the pointer.
    const QPoint at = event.globalPosition().toPoint();
    dx = at.x();
    dy = at.y();
}

void TAboutBox::dragMouseMove(const QMouseEvent& event)
{
    if (!dragging)
        return;
    const QPoint at = event.globalPosition().toPoint();
    // Moves by the step since the last event: a pointer going from (500, 300) to (507, 296) shifts
    // the window by (7, -4).
    move(pos() + QPoint(at.x() - dx, at.y() - dy));
    dx = at.x();
    dy = at.y();
}

void TAboutBox::VirtualImage1DblClick()
{
    // A second double-click during the slide changes nothing.
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    // The picture must lie below the content panel, which hides it until it slides away.
    PanelEgg->stackUnder(Panel1);
    TimerEgg->setInterval(EggTimerInterval(systemDpi(), windowDpi()));
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    Panel1->move(Panel1->x() + EggSlideStep, Panel1->y());
    // The slide starts at x 48 and ends once the panel's left edge is beyond the 446-pixel width,
    // when no part of it is left in view.
    if (Panel1->x() > width())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick()
{
    // During the slide the timer would go on pushing the recentred panel away, so the double-click
    // is ignored until it has stopped.
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    // The slide changes only x, so y still holds its first value; x returns to (446 - 350) / 2 =
    // 48.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::BitBtn2Click()
{
    m_popups.PopupBelow(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click()
{
    m_shell.openUrl(AboutPages::siteHome(m_info.siteUrl));
}

void TAboutBox::Acknowledgements1Click()
{
    m_shell.openUrl(AboutPages::acknowledgements(m_info.siteUrl));
}

void TAboutBox::Howtouninstall1Click()
{
    m_shell.openUrl(AboutPages::uninstallGuide(m_info.siteUrl));
}

void TAboutBox::License1Click()
{
    const QString path = AboutPages::licensePath(m_info.programFolder);
    // licensePath returns a path even when it finds no file, so the test belongs here. A folder of
    // that name is refused too.
    if (!QFileInfo(path).isFile()) {
        m_prompts.message(this, Prompts::Icon::Error, tr("License"), tr("File not found!"));
        return;
    }
    // The desktop's default application for text files: the user's text editor.
    m_shell.openUrl(QUrl::fromLocalFile(path));
}
