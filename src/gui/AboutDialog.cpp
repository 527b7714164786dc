/*
 * Shows the product's name, version and links on a panel in front of an animated rain, with a
 * picture hidden behind the panel. The constructor builds the widgets, fills in the texts, starts
 * the rain and renders the pictures. From then on one timer drives rainTick(), which marks changed
 * cells for paintEvent() to copy from the rain's canvas, and another moves the panel aside after a
 * double click on the icon. The canvas is in device pixels and the widgets are in logical ones, so
 * m_canvasDpr has to match the canvas whenever the two are converted. A change of DPI restarts the
 * rain and renders the pictures again.
 */
#include "AboutDialog.h"

#include "AboutPages.h"
#include "LinkLabel.h"
#include "Pictures.h"
#include "Prompts.h"
#include "Shell.h"
#include "SlideTimer.h"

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
constexpr QSize kHiddenPictureSize(324, 220);
constexpr QSize kLogoSize(344, 105);
constexpr QSize kIconSize(32, 32);

QFont aboutFont(int pixelSize)
{
    QFont font;
    // Tahoma where it is installed; the desktop's sans-serif face serves elsewhere.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    // A size in pixels, not points, keeps the text in step with the fixed geometry of the labels
    // and buttons, whatever the font DPI.
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* pictureLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    // The pixmap is stretched to the label, so one that comes out at another size still fills its
    // place.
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

QWidget* blackPanel(QWidget* parent, const char* name, QSize size)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->resize(size);
    // A plain child widget paints no background of its own; without the fill the rain or the
    // hidden picture would show through the panel.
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

AboutDialog::AboutDialog(AboutInfo info, Prompts& prompts, Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_info(std::move(info))
    , m_prompts(prompts)
    , m_shell(shell)
{
    // Has to come first: everything below uses the widgets, actions and timers made in it.
    buildUi();

    const QString characters = QStringLiteral("tarn");
    // The rain and the glyph renderer get the same string. The characters are set before
    // restartRain() starts the timer.
    m_rain.setCharacters(characters, renderRainGlyphs(characters, aboutFont(MatrixRain::kCharHeight)));
    restartRain();

    setWindowTitle(tr("About %1").arg(m_info.productName));
    m_nameLabel->setText(m_info.productName + QLatin1Char(' ') + m_info.versionString);
    m_okButton->setText(tr("OK"));
    m_infoButton->setText(tr("Info"));
    m_creditsAction->setText(tr("Acknowledgements..."));
    m_uninstallAction->setText(tr("How to uninstall..."));
    m_licenseAction->setText(tr("License..."));

    renderPictures();
    // Lands at (61, 77) and ends at (385, 297), inside the content panel's (48, 41) to (398, 332),
    // so the picture stays fully covered until the panel slides away.
    m_hiddenPanel->move((width() - m_hiddenPanel->width()) / 2, (height() - m_hiddenPanel->height()) / 2);

    // Centred in the available geometry, which leaves out the space that desktop panels and docks
    // reserve.
    if (const QScreen* s = screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::buildUi()
{
    setObjectName(QStringLiteral("aboutDialog"));
    setFixedSize(kClientSize);
    // The rain's image paints every pixel of the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setColour(this, QPalette::Window, Qt::black);

    // The hidden picture lies under the content panel, so it is made first.
    m_hiddenPanel = blackPanel(this, "hiddenPanel", kHiddenPictureSize);
    m_hiddenPicture = pictureLabel(m_hiddenPanel, "hiddenPicture", QRect(QPoint(0, 0), kHiddenPictureSize));
    m_hiddenPanel->hide();

    m_contentPanel = blackPanel(this, "contentPanel", kPanelSize);
    m_contentPanel->move((kClientSize.width() - kPanelSize.width()) / 2,
                         (kClientSize.height() - kPanelSize.height()) / 2);

    m_logo = pictureLabel(m_contentPanel, "logo", QRect(QPoint(3, 8), kLogoSize));

    m_iconFrame = new QFrame(m_contentPanel);
    m_iconFrame->setObjectName(QStringLiteral("iconFrame"));
    m_iconFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_iconFrame->setLineWidth(1);
    // 34 pixels a side leave one pixel around the 32-pixel icon, which is why the icon's label
    // starts at (1, 1).
    m_iconFrame->setGeometry(14, 127, 34, 34);
    m_appIcon = pictureLabel(m_iconFrame, "appIcon", QRect(QPoint(1, 1), kIconSize));

    m_nameLabel = new QLabel(m_contentPanel);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setGeometry(56, 124, 290, 40);
    m_nameLabel->setFont(aboutFont(16));
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColour(m_nameLabel, QPalette::WindowText, Qt::white);

    m_okButton = new QPushButton(m_contentPanel);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // The two buttons sit evenly on the 350-pixel panel: 47 to the left, 122 for each button, 12
    // between them and 47 to the right.
    m_okButton->setGeometry(47, 188, 122, 33);
    m_infoButton = new QPushButton(m_contentPanel);
    m_infoButton->setObjectName(QStringLiteral("infoButton"));
    m_infoButton->setGeometry(181, 188, 122, 33);
    for (QPushButton* button : {m_okButton, m_infoButton}) {
        button->setFont(aboutFont(16));
        button->setStyleSheet(QLatin1String(kButtonStyle));
        // A press a button does not use (the middle button) must not reach the panel and drag the window.
        button->setAttribute(Qt::WA_NoMousePropagation);
    }
    m_okButton->setDefault(true);
    // The arrow stands at the right of the caption.
    m_infoButton->setLayoutDirection(Qt::RightToLeft);
    m_infoButton->setIcon(Pictures::icon(QStringLiteral("arrow")));
    m_infoButton->setIconSize(QSize(16, 16));

    m_siteLink = new LinkLabel(m_contentPanel);
    m_siteLink->setObjectName(QStringLiteral("siteLink"));
    m_siteLink->setGeometry(0, 256, kPanelSize.width(), 22);
    m_siteLink->setAlignment(Qt::AlignCenter);
    QFont linkFont = aboutFont(13);
    linkFont.setUnderline(true);
    m_siteLink->setFont(linkFont);
    setColour(m_siteLink, QPalette::WindowText, QColor(0, 255, 0)); // lime
    m_siteLink->setText(AboutPages::siteName(m_info.siteUrl));
    // The label shows the short name, so the tooltip gives the full address.
    m_siteLink->setToolTip(m_info.siteUrl);

    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(QStringLiteral("infoMenu"));
    // The menu entries start without text; the constructor fills them in after buildUi().
    m_creditsAction = m_infoMenu->addAction(QString());
    m_creditsAction->setObjectName(QStringLiteral("creditsAction"));
    m_uninstallAction = m_infoMenu->addAction(QString());
    m_uninstallAction->setObjectName(QStringLiteral("uninstallAction"));
    m_licenseAction = m_infoMenu->addAction(QString());
    m_licenseAction->setObjectName(QStringLiteral("licenseAction"));

    // Neither timer runs yet: restartRain() starts this one, and slideOut() the other.
    m_rainTimer = new QTimer(this);
    m_rainTimer->setObjectName(QStringLiteral("rainTimer"));
    m_slideTimer = new QTimer(this);
    m_slideTimer->setObjectName(QStringLiteral("slideTimer"));

    connect(m_rainTimer, &QTimer::timeout, this, &AboutDialog::rainTick);
    connect(m_slideTimer, &QTimer::timeout, this, &AboutDialog::slideStep);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_infoButton, &QPushButton::clicked, this, &AboutDialog::showInfoMenu);
    connect(m_siteLink, &LinkLabel::clicked, this, &AboutDialog::openSite);
    connect(m_creditsAction, &QAction::triggered, this, &AboutDialog::openCredits);
    connect(m_uninstallAction, &QAction::triggered, this, &AboutDialog::openUninstallGuide);
    connect(m_licenseAction, &QAction::triggered, this, &AboutDialog::openLicense);

    // The surfaces that drag the window; the buttons and the link keep their mouse.
    for (QWidget* surface :
         {static_cast<QWidget*>(this), m_contentPanel, static_cast<QWidget*>(m_logo),
          static_cast<QWidget*>(m_iconFrame), static_cast<QWidget*>(m_appIcon),
          static_cast<QWidget*>(m_nameLabel), m_hiddenPanel, static_cast<QWidget*>(m_hiddenPicture)})
        surface->installEventFilter(this);
}

QIcon AboutDialog::appIcon() const
{
    const QIcon appIcon = QApplication::windowIcon();
    // The icon set for the whole application wins; the built-in picture serves when there is none.
    return appIcon.isNull() ? Pictures::icon(QStringLiteral("chainwave-studio")) : appIcon;
}

void AboutDialog::renderPictures()
{
    // The pictures are asked for in device pixels so that they stay sharp: at a ratio of 2 the 344
    // x 105 logo is wanted as 688 x 210. After a change of ratio this has to run again.
    const qreal dpr = devicePixelRatioF();
    m_logo->setPixmap(Pictures::icon(QStringLiteral("tarnwick-logo")).pixmap(kLogoSize, dpr));
    m_hiddenPicture->setPixmap(
        Pictures::icon(QStringLiteral("hidden-picture")).pixmap(kHiddenPictureSize, dpr));
    m_appIcon->setPixmap(appIcon().pixmap(kIconSize, dpr));
}

QSize AboutDialog::deviceSize(QSize logical) const
{
    const qreal dpr = devicePixelRatioF();
    // Rounded to whole pixels: at a ratio of 1.25 the 446 x 374 window becomes 558 x 468.
    return QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr));
}

// The rain works in device pixels; the window in its own (logical) ones.
QRect AboutDialog::toWindow(const QRect& surfaceRect) const
{
    // The ratio the canvas was made at, not the window's present one, which may already differ
    // after a move to another screen.
    const qreal dpr = m_canvasDpr;
    // Aligned outwards, so that no partly touched pixel is left stale: at a ratio of 1.5 a cell
    // from x = 10, 15 wide, spans 6.67 to 16.67 and becomes 6 to 17.
    return QRectF(surfaceRect.x() / dpr, surfaceRect.y() / dpr, surfaceRect.width() / dpr,
                  surfaceRect.height() / dpr)
        .toAlignedRect();
}

void AboutDialog::restartRain()
{
    // Remembers the ratio and DPI this run began with; dpiMayHaveChanged() compares against them
    // to decide whether another restart is due.
    m_startedAtDpr = devicePixelRatioF();
    m_startedAtDpi = windowDpi();
    // Taken together with the sizes below, which are scaled by the same ratio; a mismatch would
    // misplace every cell in toWindow() and paintEvent().
    m_canvasDpr = devicePixelRatioF();
    m_rain.restart(deviceSize(frameGeometry().size()), deviceSize(size()));
    m_rainTimer->start(kRainIntervalMs);
    update();
}

void AboutDialog::reseedRain()
{
    // Only the canvas ratio is renewed. The ratio and DPI noted by restartRain() stay as they are,
    // so a resize that arrives before the news of a DPI change does not hide that change from
    // dpiMayHaveChanged().
    m_canvasDpr = devicePixelRatioF();
    m_rain.reseed(deviceSize(size()));
    update();
}

void AboutDialog::rainTick()
{
    const std::vector<QRect>& cells = m_rain.tick();
    const QRect panel = m_contentPanel->geometry();
    // A null rectangle contains nothing, so while the picture is hidden the test below skips no
    // cell on its account.
    const QRect hidden = m_hiddenPanel->isVisible() ? m_hiddenPanel->geometry() : QRect();
    for (const QRect& cell : cells) {
        const QRect area = toWindow(cell);
        // A cell under an opaque panel shows only when the panel moves away, and that repaints it anyway.
        if (panel.contains(area) || hidden.contains(area))
            continue;
        // Just schedules the area; Qt gathers the cells of a tick into a later paint event.
        update(area);
    }
}

void AboutDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QImage& canvas = m_rain.canvas();
    const QRect covered = toWindow(canvas.rect());
    const qreal dpr = m_canvasDpr;
    for (const QRect& area : event->region()) {
        // The window is marked as opaque, so Qt clears nothing beforehand; whatever the canvas
        // does not reach has to be blackened here.
        if (!covered.contains(area))
            painter.fillRect(area, Qt::black);
        const QRect shown = area & covered;
        if (shown.isEmpty())
            continue;
        // Back to canvas pixels, kept fractional: at a ratio of 1.5 an area from x = 6, 11 wide,
        // is read from x = 9, 16.5 wide.
        const QRectF source(shown.x() * dpr, shown.y() * dpr, shown.width() * dpr, shown.height() * dpr);
        painter.drawImage(QRectF(shown), canvas, source);
    }
}

void AboutDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Although the size is fixed, Qt holds back the resize made before the window was shown and
    // delivers it with the first show, so the rain is reseeded then too.
    reseedRain();
}

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The native window, which reports screen changes, is there by the time the dialog is shown.
    // The check of m_watchedScreen keeps a later show from connecting a second time.
    if (QWindow* window = windowHandle(); window && !m_watchedScreen) {
        connect(window, &QWindow::screenChanged, this, &AboutDialog::watchScreen);
        // The signal reports later changes only, so the screen the window opens on is taken up by
        // hand.
        watchScreen(window->screen());
    }
}

void AboutDialog::watchScreen(QScreen* screen)
{
    // Drops the connections from the old screen, or its DPI changes would go on reaching this
    // window after it has left.
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &AboutDialog::dpiMayHaveChanged);
    // The new screen sends no DPI signal just because the window moved to it, so the check is made
    // at once.
    dpiMayHaveChanged();
}

// A move to a screen of another DPI, or a change of the screen's DPI: the rain restarts with the window's new
// size in device pixels, and the pictures are rendered afresh.
void AboutDialog::dpiMayHaveChanged()
{
    // Both values must be unchanged: a screen's logical DPI can change while its pixel ratio stays
    // the same. Moving between like screens leaves the rain running undisturbed.
    if (qFuzzyCompare(devicePixelRatioF(), m_startedAtDpr) && qFuzzyCompare(windowDpi(), m_startedAtDpi))
        return;
    restartRain();
    renderPictures();
}

qreal AboutDialog::windowDpi() const
{
    const QScreen* s = screen();
    // Logical DPI times pixel ratio: 96 at a ratio of 1.5 gives 144. Without a screen, 96 is
    // assumed.
    return s ? s->logicalDotsPerInch() * devicePixelRatioF() : 96.0;
}

qreal AboutDialog::systemDpi()
{
    // Measures the primary screen, while windowDpi() measures the one the window is on; slideOut()
    // needs both for its interval.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() * s->devicePixelRatio() : 96.0;
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Qt sends the second press of a double click as this event instead of a press, so it also has
    // to start a drag, or holding the button after it would not move the window.
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (mouse.button() == Qt::LeftButton) {
            if (watched == m_appIcon)
                slideOut();
            else if (watched == m_hiddenPicture)
                slideBack();
        }
        m_dragger.press(mouse);
        // Handled mouse events stop here. Passed on, they could travel up to a parent that carries
        // this same filter and reach the dragger twice.
        return true;
    }
    case QEvent::MouseButtonPress:
        m_dragger.press(static_cast<const QMouseEvent&>(*event));
        return true;
    case QEvent::MouseMove:
        m_dragger.move(static_cast<const QMouseEvent&>(*event));
        return true;
    case QEvent::MouseButtonRelease:
        m_dragger.release();
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::slideOut()
{
    // A double click during the slide changes nothing; the run under way goes on to its end.
    if (m_slideTimer->isActive())
        return;
    m_hiddenPanel->show();
    // The picture must stay below the content panel, so that it is uncovered bit by bit as the
    // panel moves off.
    m_hiddenPanel->stackUnder(m_contentPanel);
    m_slideTimer->setInterval(slideIntervalMs(systemDpi(), windowDpi()));
    m_slideTimer->start();
}

void AboutDialog::slideStep()
{
    m_contentPanel->move(m_contentPanel->x() + kSlideStepPx, m_contentPanel->y());
    // The panel's left edge starts at 48 and the window is 446 wide, so the timer stops at the
    // first step that takes it to 447 or beyond, with the whole panel out of sight.
    if (m_contentPanel->x() > width())
        m_slideTimer->stop();
}

void AboutDialog::slideBack()
{
    // The picture can already be double-clicked where the moving panel has uncovered it; that is
    // ignored until the slide has finished, as the timer would push the panel out again.
    if (m_slideTimer->isActive())
        return;
    m_hiddenPanel->hide();
    // Jumps straight back to the centre, x = 48, without a slide. The height never changed, so y
    // is kept.
    m_contentPanel->move((width() - m_contentPanel->width()) / 2, m_contentPanel->y());
}

void AboutDialog::showInfoMenu()
{
    m_popups.popupBelow(m_infoButton, m_infoMenu);
}

void AboutDialog::openSite()
{
    m_shell.openUrl(AboutPages::siteHome(m_info.siteUrl));
}

void AboutDialog::openCredits()
{
    m_shell.openUrl(AboutPages::acknowledgements(m_info.siteUrl));
}

void AboutDialog::openUninstallGuide()
{
    m_shell.openUrl(AboutPages::uninstallGuide(m_info.siteUrl));
}

void AboutDialog::openLicense()
{
    const QString path = AboutPages::licensePath(m_info.programFolder);
    // A folder of that name fails this test as well as a missing file, and the user gets a message
    // instead of a file manager.
    if (!QFileInfo(path).isFile()) {
        m_prompts.message(Prompts::Icon::Error, tr("License"), tr("File not found!"));
        return;
    }
    // The desktop's default application for text files: the user's text editor.
    m_shell.openUrl(QUrl::fromLocalFile(path));
}
