/*
 * Declares the application's main window, which stands between Qt's events and the objects that do
 * the work. Input arrives through the public slots and the overridden event handlers, while the
 * list, its commands and the join job are separate objects held by pointer. The accessors lend
 * those objects to other code as references, and the window keeps the exit status and the status
 * text interface beside them.
 */
#pragma once

#include "AppFormUi.h"
#include "FfmpegCommand.h"

#include <QMainWindow>
#include <functional>
#include <memory>

// Forward declarations are enough here because these types appear only as pointers, references, a
// smart pointer's target or a return type. Code that calls into them needs their own headers.
class AppContext;
class CommandLineMode;
class DurationTracker;
class FfmpegInvocation;
class ListCommands;
class MergeJob;
class SourceListActions;
class SourceListModel;
class QTimer;
class TNewVer;
class UpdateCheck;
struct ServiceEndpoint;

// The main window. It lays out its widgets (AppFormUi) and wires each command to the code that does the work.
class TAppForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAppForm)

public:
    explicit TAppForm(AppContext& context, QWidget* parent = nullptr);
    // Defined out of line because destroying m_newVer needs the complete TNewVer, which is only
    // forward-declared here.
    ~TAppForm() override;

    const AppFormUi& ui() const { return m_ui; }
    // This and the next three accessors dereference pointers that start out null, without a check,
    // so they may be called only once the pointers are set.
    SourceListModel& sourceList() { return *m_sourceList; }
    SourceListActions& listActions() { return *m_listActions; }
    ListCommands& listCommands() { return *m_listCommands; }
    MergeJob& mergeJob() { return *m_mergeJob; }
    void setStatusText(const QString& text);
    QString statusText() const;
    // The program's exit status: non-zero once a join from the command line has failed.
    int exitCode() const { return m_exitCode; }

signals:
    void statusTextChanged(const QString& text);

public slots:
    void ComboBox1Change();
    void CheckBox1Click();
    void Help2Click();
    void Exit1Click();
    void ResettoDefaults1Click();
    void Button1Click();
    void TimerParamTimer();
    void About1Click();
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void SendFeedback1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void connectCommands();
    void storeSetting(const QString& key, const QString& value);
    void warnAboutUnsavedSettings();
    void resetToDefaults();
    void connectListCommands();
    void onPairedFormFinished(int exitCode);
    JoinOptions joinOptions() const;
    void showMovedRow(int row);
    void setBusy(bool busy);
    void showProgress(int percent);
    void showListSummary();
    bool isJoining() const;
    // While a join runs, asks whether to stop it; `then` runs once nothing runs any more.
    void whenNoJobRuns(std::function<void()> then);
    ServiceEndpoint service() const;

    // Held by reference, so the context must outlive the window.
    AppContext& m_context;
    AppFormUi m_ui;
    SourceListModel* m_sourceList = nullptr;
    SourceListActions* m_listActions = nullptr;
    ListCommands* m_listCommands = nullptr;
    FfmpegInvocation* m_invocation = nullptr;
    MergeJob* m_mergeJob = nullptr;
    CommandLineMode* m_commandLine = nullptr;
    DurationTracker* m_durations = nullptr;
    int m_exitCode = 0;
    // Empty at first. Calling an empty std::function throws std::bad_function_call, so it has to
    // be tested before a call.
    std::function<void()> m_afterJob;
    bool m_shownOnce = false;
    QTimer* TimerChecker = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    std::unique_ptr<TNewVer> m_newVer;
};
