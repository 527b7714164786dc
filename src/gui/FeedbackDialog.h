#pragma once

#include "FeedbackRules.h"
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
    QString appTitle;
    QString versionString;
    QString productName;
    ServiceEndpoint service;
    int deadlineMs = kFeedbackDeadlineMs;
};

// The dialog in which the user writes what they like or dislike and sends it to the web service. A new one is
// made for every opening; it deletes itself when it closes. Sending never blocks the window: the busy cursor
// shows and "Send" stays disabled until the exchange has ended.
class FeedbackDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackDialog)

public:
    FeedbackDialog(FeedbackSetup setup, Prompts& prompts, Shell& shell, QWidget* parent = nullptr);
    ~FeedbackDialog() override;

    bool isSending() const { return m_exchange != nullptr; }

public slots:
    void toggleLike(Qt::MouseButton button);
    void toggleDislike(Qt::MouseButton button);
    void send();

private:
    void fillText();
    void toggleChoice(ChoicePanel* chosen, ChoicePanel* other);
    void exchangeFinished(const QString& answer);
    void endBusy();

    FeedbackSetup m_setup;
    Prompts& m_prompts;
    Shell& m_shell;
    ServiceExchange* m_exchange = nullptr;

    QWidget* m_choiceRow = nullptr;
    ChoicePanel* m_likePanel = nullptr;
    ChoicePanel* m_dislikePanel = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_question = nullptr;
    QPlainTextEdit* messageEdit = nullptr;
    QWidget* m_mailRow = nullptr;
    QLabel* m_mailLabel = nullptr;
    QLineEdit* m_mailEdit = nullptr;
    QWidget* m_buttonRow = nullptr;
    GlyphButton* m_sendButton = nullptr;
};
