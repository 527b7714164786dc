#pragma once

#include "ServiceEndpoint.h"

#include <QDialog>
#include <QString>

class ChoicePanel;
class GlyphButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class Prompts;
class ServiceExchange;
class Shell;

// What the feedback form sends besides the user's words.
struct FeedbackSetup
{
    QString AppTitle;
    QString VersionString;
    QString ProductName;
    ServiceEndpoint service;
};

// The dialog in which the user writes what they like or dislike and sends it to the web service. A new one is
// made for every opening; it deletes itself when it closes. Sending never blocks the window: the busy cursor
// shows and "Send" stays disabled until the exchange has ended.
class TFeedbackForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFeedbackForm)

public:
    TFeedbackForm(FeedbackSetup setup, Prompts& prompts, Shell& shell, QWidget* parent = nullptr);
    ~TFeedbackForm() override;

    bool isSending() const { return m_exchange != nullptr; }

public slots:
    void Image1MouseDown(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button);
    void BitBtn1Click();

private:
    void FormCreate();
    void toggleChoice(ChoicePanel* chosen, ChoicePanel* other);
    void exchangeFinished(const QString& answer);
    void endBusy();

    FeedbackSetup m_setup;
    Prompts& m_prompts;
    Shell& m_shell;
    ServiceExchange* m_exchange = nullptr;

    QWidget* Panel3 = nullptr;
    ChoicePanel* Panel4 = nullptr;
    ChoicePanel* Panel5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QWidget* Panel2 = nullptr;
    GlyphButton* BitBtn1 = nullptr;
};
