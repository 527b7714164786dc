#pragma once

#include "WindowDragger.h"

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
class UpdateNotice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateNotice)

public:
    struct Content
    {
        QString productName;
        QString serviceVersion;
        QString downloadUrl;
        QString homePage;
    };

    // Shows itself right after creation; `focusBackTo` (the main window) keeps the keyboard focus.
    UpdateNotice(Content content, Shell& shell, QWidget* focusBackTo, QWidget* parent = nullptr);
    ~UpdateNotice() override;

    // The address a click on the text opens: the download address when it is a web address, else the home
    // page.
    QString linkAddress() const;
    // Where the mouse pointer is, in screen coordinates; tests hand in their own.
    void setPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }

public slots:
    void reveal();
    void countDown();
    void trackHover();
    void openDownload();
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillText();
    QTimer* makeTimer(const char* name, int intervalMs, void (UpdateNotice::*tick)());
    // Reveals (or hides) the window from (to) its centre, as the system's window animation does.
    void animate(bool show, const std::function<void()>& done);

    Content m_content;
    Shell& m_shell;
    QPointer<QWidget> m_focusBackTo;
    std::function<QPoint()> m_pointer;

    WindowDragger m_dragger{*this};
    qint64 m_secondsLeft = 11;

    QFrame* m_frame = nullptr;
    QLabel* m_icon = nullptr;
    QWidget* m_textColumn = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_link = nullptr;
    QWidget* m_closeColumn = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_revealTimer = nullptr;
    QTimer* m_closeTimer = nullptr;
    QTimer* m_hoverTimer = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QMetaObject::Connection m_animationDone;
};
