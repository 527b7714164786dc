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
// answers IdNo.
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "message", "details", "question", "open", "save", "folders"
        Icon icon = Icon::None;
        QString caption;
        QString text;
        QString details;
        QStringList buttonCaptions;
        QVariant request; // the dialog's preset name or start folder
    };

    QQueue<int> questionAnswers;
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QStringList> folderAnswers;
    QList<Shown> shown;

    // Called from inside each box, as if the box were open: lets a test look at the window meanwhile.
    std::function<void(const Shown&)> whileShown;

    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    void details(QWidget* parent, const QString& caption, const QString& summary,
                 const QString& text) override;
    int customMessageDialog(QWidget* parent, const QString& text, Icon kind, int buttons,
                            const QString& caption, const QStringList& buttonCaptions) override;
    QStringList openFileNames(QWidget* parent, const OpenFilesRequest& request) override;
    QString saveFileName(QWidget* parent, const SaveFileRequest& request) override;
    QStringList existingFolders(QWidget* parent, const FoldersRequest& request) override;

    // The boxes of one kind ("message", ...), in order.
    QList<Shown> ofKind(const QString& kind) const;

private:
    void record(Shown s);
};
