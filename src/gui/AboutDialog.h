#pragma once

#include "MatrixRain.h"
#include "PopupMemory.h"
#include "WindowDragger.h"

#include <QDialog>
#include <QString>

class LinkLabel;
class Prompts;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScreen;
class QTimer;
class Shell;

// What the About box shows and where its links lead.
struct AboutInfo
{
    QString productName;
    QString versionString;
    QString siteUrl;       // base address of the maker's web site, ending with "/"
    QString programFolder; // the executable's folder, where license.txt lies
};

// The About box: the product's name and version on a content panel in the middle of a black window, with a
// rain of characters falling around it. Double-clicking the application icon slides the panel away and
// uncovers a hidden picture; double-clicking the picture brings the panel back. The window is dragged by its
// background and by the panel's pictures and text.
class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    static constexpr int kRainIntervalMs = 50;

    AboutDialog(AboutInfo info, Prompts& prompts, Shell& shell, QWidget* parent = nullptr);
    ~AboutDialog() override;

    const MatrixRain& rain() const { return m_rain; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    QIcon appIcon() const;
    void renderPictures();
    void restartRain();
    void reseedRain();
    void rainTick();
    void watchScreen(QScreen* screen);
    void dpiMayHaveChanged();
    qreal windowDpi() const;
    static qreal systemDpi();
    QRect toWindow(const QRect& surfaceRect) const;
    QSize deviceSize(QSize logical) const;

    void slideOut();
    void slideStep();
    void slideBack();
    void showInfoMenu();
    void openSite();
    void openCredits();
    void openUninstallGuide();
    void openLicense();

    AboutInfo m_info;
    Prompts& m_prompts;
    Shell& m_shell;
    MatrixRain m_rain;
    PopupMemory m_popups;

    QWidget* m_hiddenPanel = nullptr;
    QLabel* m_hiddenPicture = nullptr;
    QWidget* m_contentPanel = nullptr;
    QLabel* m_logo = nullptr;
    QFrame* m_iconFrame = nullptr;
    QLabel* m_appIcon = nullptr;
    QLabel* m_nameLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_infoButton = nullptr;
    LinkLabel* m_siteLink = nullptr;
    QMenu* m_infoMenu = nullptr;
    QAction* m_creditsAction = nullptr;
    QAction* m_uninstallAction = nullptr;
    QAction* m_licenseAction = nullptr;
    QTimer* m_rainTimer = nullptr;
    QTimer* m_slideTimer = nullptr;

    WindowDragger m_dragger{*this};

    qreal m_canvasDpr = 1;    // device pixels per window pixel of the rain's image
    qreal m_startedAtDpr = 0; // what the rain last started at, to notice a DPI change
    qreal m_startedAtDpi = 0;
    QScreen* m_watchedScreen = nullptr;
};
