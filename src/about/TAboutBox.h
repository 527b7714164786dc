#pragma once

#include "MatrixRain.h"
#include "PopupMemory.h"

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
struct AboutBoxInfo
{
    QString ProductName;
    QString VersionString;
    QString siteUrl;       // base address of the maker's web site, ending with "/"
    QString programFolder; // the executable's folder, where license.txt lies
};

// The About box: the product's name and version on a content panel in the middle of a black window, with a
// rain of characters falling around it. Double-clicking the application icon slides the panel away and
// uncovers a hidden picture; double-clicking the picture brings the panel back. The window is dragged by its
// background and by the panel's pictures and text.
class TAboutBox final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAboutBox)

public:
    static constexpr int RainIntervalMs = 50;

    TAboutBox(AboutBoxInfo info, Prompts& prompts, Shell& shell, QWidget* parent = nullptr);
    ~TAboutBox() override;

    const MatrixRain& rain() const { return m_rain; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    QIcon AddAppIcon() const;
    void HighDPIImageYukle();
    void StartMatrix();
    void InitMatrix();
    void tmTimerTimer();
    void watchScreen(QScreen* screen);
    void dpiMayHaveChanged();
    qreal windowDpi() const;
    static qreal systemDpi();
    QRect toWindow(const QRect& surfaceRect) const;
    QSize deviceSize(QSize logical) const;

    void VirtualImage1DblClick();
    void TimerEggTimer();
    void ImageEggDblClick();
    void BitBtn2Click();
    void Label5Click();
    void Acknowledgements1Click();
    void Howtouninstall1Click();
    void License1Click();

    void dragMouseDown(const QMouseEvent& event);
    void dragMouseMove(const QMouseEvent& event);

    AboutBoxInfo m_info;
    Prompts& m_prompts;
    Shell& m_shell;
    MatrixRain m_rain;
    PopupMemory m_popups;

    QWidget* PanelEgg = nullptr;
    QLabel* ImageEgg = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* VirtualImage1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    LinkLabel* Label5 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Acknowledgements1 = nullptr;
    QAction* Howtouninstall1 = nullptr;
    QAction* License1 = nullptr;
    QTimer* tmTimer = nullptr;
    QTimer* TimerEgg = nullptr;

    bool dragging = false;
    int dx = 0;
    int dy = 0;

    qreal m_canvasDpr = 1;    // device pixels per window pixel of the rain's image
    qreal m_startedAtDpr = 0; // what the rain last started at, to notice a DPI change
    qreal m_startedAtDpi = 0;
    QScreen* m_watchedScreen = nullptr;
};
