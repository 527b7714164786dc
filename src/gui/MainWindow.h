#pragma once

#include "CommandLine.h"
#include "FfmpegCommand.h"
#include "MainWindowUi.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class AppContext;
class CommandLineMode;
class DurationTracker;
class ListCommands;
class OutputControls;
class JoinJob;
class LoudnessSurvey;
class SourceListActions;
class SourceListModel;
class QTimer;
class UpdateNotice;
class UpdateCheck;
struct ServiceEndpoint;

// The main window. It lays out its widgets (MainWindowUi) and wires each command to the code that does the
// work.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // `arguments` is the program's command line, which the window takes up once it runs (runCommandLine).
    explicit MainWindow(AppContext& context, CommandLine arguments = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowUi& ui() const { return m_ui; }
    SourceListModel& sourceList() { return *m_sourceList; }
    SourceListActions& listActions() { return *m_listActions; }
    ListCommands& listCommands() { return *m_listCommands; }
    JoinJob& joinJob() { return *m_joinJob; }
    OutputControls& outputControls() { return *m_outputControls; }
    void setStatusText(const QString& text);
    QString statusText() const;
    // The program's exit status: non-zero once a join from the command line has failed.
    int exitCode() const { return m_exitCode; }
    // The program was told to end (SIGTERM, ...): a running join is stopped without asking, its files
    // removed, and the program ends with `exitStatus`.
    void endForSignal(int exitStatus);

public slots:
    void saveFormat();
    void saveReencode();
    void saveChapters();
    void saveLoudness();
    void measureLoudness();
    void notifyIfAway(const QString& summary, const QString& body);
    void openHelp();
    void askReset();
    void startJoin();
    void runCommandLine();
    void showAbout();
    void pollUpdateCheck();
    void saveNotifyChoice();
    void showFeedback();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void restoreChoices();
    void connectLoudness();
    void restoreLoudness();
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
    void showPlan();
    void removeSourcesAndRetry(const QList<int>& places, const QStringList& paths);
    void tickReencodeAndRetry();
    void onJoined(const QString& output);
    // Keeps the window inside the available area of its screen, centred.
    void fitIntoScreen();
    bool isJoining() const;
    // While a join runs, asks whether to stop it; `then` runs once nothing runs any more.
    void whenNoJobRuns(std::function<void()> then);
    // Stops the running join; `then` runs once it has stopped.
    void stopJoining(std::function<void()> then);
    ServiceEndpoint service() const;

    AppContext& m_context;
    CommandLine m_arguments;
    MainWindowUi m_ui;
    SourceListModel* m_sourceList = nullptr;
    SourceListActions* m_listActions = nullptr;
    ListCommands* m_listCommands = nullptr;
    JoinJob* m_joinJob = nullptr;
    CommandLineMode* m_commandLine = nullptr;
    DurationTracker* m_durations = nullptr;
    OutputControls* m_outputControls = nullptr;
    LoudnessSurvey* m_loudnessSurvey = nullptr;
    int m_exitCode = 0;
    std::function<void()> m_afterJob;
    QString m_lastOutput; // the file the status bar's "Show in File Manager" shows
    bool m_shownOnce = false;
    QTimer* m_updatePoll = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    std::unique_ptr<UpdateNotice> m_updateNotice;
};
