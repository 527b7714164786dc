#pragma once

#include "AppFormUi.h"

#include <QMainWindow>
#include <memory>

class AppContext;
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
    ~TAppForm() override;

    const AppFormUi& ui() const { return m_ui; }
    SourceListModel& sourceList() { return *m_sourceList; }
    void setStatusText(const QString& text);
    QString statusText() const;

public slots:
    void ComboBox1Change();
    void CheckBox1Click();
    void Help2Click();
    void Exit1Click();
    void ResettoDefaults1Click();
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void SendFeedback1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void connectCommands();
    void storeSetting(const QString& key, const QString& value);
    void warnAboutUnsavedSettings();
    ServiceEndpoint service() const;

    AppContext& m_context;
    AppFormUi m_ui;
    SourceListModel* m_sourceList = nullptr;
    bool m_shownOnce = false;
    QTimer* TimerChecker = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    std::unique_ptr<TNewVer> m_newVer;
};
