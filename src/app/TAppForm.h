#pragma once

#include "AppFormUi.h"

#include <QMainWindow>

#include <functional>

class AppContext;
class FfmpegInvocation;
class MergeJob;
class SourceListActions;
class SourceListModel;

// The main window. It lays out its widgets (AppFormUi) and wires each command to the code that does the work.
class TAppForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAppForm)

public:
    explicit TAppForm(AppContext& context, QWidget* parent = nullptr);
    ~TAppForm() override;

    const AppFormUi& ui() const { return m_ui; }
    SourceListModel& sourceList() { return *m_sourceList; }
    SourceListActions& listActions() { return *m_listActions; }
    MergeJob& mergeJob() { return *m_mergeJob; }
    void setStatusText(const QString& text);
    QString statusText() const;

public slots:
    void ComboBox1Change();
    void CheckBox1Click();
    void Help2Click();
    void Exit1Click();
    void ResettoDefaults1Click();
    void Button1Click();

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
    void setBusy(bool busy);
    // While a join runs, asks whether to stop it; `then` runs once nothing runs any more.
    void whenNoJobRuns(std::function<void()> then);

    AppContext& m_context;
    AppFormUi m_ui;
    SourceListModel* m_sourceList = nullptr;
    SourceListActions* m_listActions = nullptr;
    FfmpegInvocation* m_invocation = nullptr;
    MergeJob* m_mergeJob = nullptr;
    std::function<void()> m_afterJob;
    bool m_shownOnce = false;
};
