#pragma once

#include "Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Prompts for tests: every box is recorded instead of shown, and questions and dialogs take their answers
// from queues filled by the test. A dialog without a queued answer is cancelled; a question without one
// answers No.
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "message", "details", "question", "choice", "open", "save", "folders"
        Icon icon = Icon::None;
        QString caption;
        QString text;
        QString details;
        QStringList buttonCaptions;
        QVariant request; // the dialog's preset name or start folder
    };

    QQueue<Answer> questionAnswers;
    // The captions of the buttons a choice box is answered with; without one, its last button.
    QQueue<QString> choiceAnswers;
    QString lastSaveFolder;         // where the last save dialog opened
    QStringList lastSaveExtensions; // what the last save dialog was given
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QStringList> folderAnswers;
    QList<Shown> shown;

    // Called from inside each box, as if the box were open: lets a test look at the window meanwhile.
    std::function<void(const Shown&)> whileShown;

    void message(Icon icon, const QString& caption, const QString& text) override;
    void details(const QString& caption, const QString& summary, const QString& text) override;
    Answer ask(const QString& text, Icon kind, int buttons, const QString& caption,
               const QStringList& buttonCaptions) override;
    int choose(const ChoiceRequest& request) override;
    QStringList openFileNames(const OpenFilesRequest& request) override;
    QString saveFileName(const SaveFileRequest& request) override;
    QStringList existingFolders(const FoldersRequest& request) override;

    // The boxes of one kind ("message", ...), in order.
    QList<Shown> ofKind(const QString& kind) const;

private:
    void record(Shown s);
};
