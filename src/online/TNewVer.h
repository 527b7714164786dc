#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class QVariantAnimation;
class Shell;

// The small notice in the top right corner of the screen that a new version is available. It stays on top,
// never takes the focus or a task-bar entry, opens the download on a click on its text, can be dragged, and
// goes away by itself at the eleventh second. Closing only hides it; it is shown once per run.
class TNewVer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNewVer)

public:
    struct Content
    {
        QString ProductName;
        QString ServiceVersion;
        QString DownloadURL;
        QString HomePageAddress;
    };

    // Shows itself right after creation; `focusBackTo` (the main window) keeps the keyboard focus.
    TNewVer(Content content, Shell& shell, QWidget* focusBackTo, QWidget* parent = nullptr);
    ~TNewVer() override;

    // The address a click on the text opens: the download address when it is a web address, else the home
    // page.
    QString linkAddress() const;
    // Where the mouse pointer is, in screen coordinates; tests hand in their own.
    void setPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }

public slots:
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    QTimer* makeTimer(const char* name, int intervalMs, void (TNewVer::*tick)());
    void FormMouseDown(QMouseEvent* event);
    void FormMouseMove(QMouseEvent* event);
    void FormMouseUp(QMouseEvent* event);
    // Reveals (or hides) the window from (to) its centre, as the system's window animation does.
    void animate(bool show, const std::function<void()>& done);

    Content m_content;
    Shell& m_shell;
    QPointer<QWidget> m_focusBackTo;
    std::function<QPoint()> m_pointer;

    bool dragging = false;
    int dx = 0;
    int dy = 0;
    qint64 CloseCountdown = 11;

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerStart = nullptr;
    QTimer* TimerClose = nullptr;
    QTimer* TimerLink = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QMetaObject::Connection m_animationDone;
};
