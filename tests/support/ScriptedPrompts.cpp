/*
 * Stands in for the user: each box is turned into a Shown entry, passed through record(), and then
 * answered from the queue for its type. Answers leave their queue in the order the test put them
 * in, one for each box.
 */
#include "ScriptedPrompts.h"

void ScriptedPrompts::record(Shown s)
{
    // The entry is appended before the callback runs, so the callback already finds the current
    // box through ofKind(). The reference it receives points into the list and holds only until
    // the list changes.
    shown.append(s);
    if (whileShown)
        whileShown(shown.constLast());
}

void ScriptedPrompts::message(Icon icon, const QString& caption, const QString& text)
{
    record({QStringLiteral("message"), icon, caption, text, {}, {}, {}});
}

void ScriptedPrompts::details(const QString& caption, const QString& summary, const QString& text)
{
    record({QStringLiteral("details"), Icon::Error, caption, summary, text, {}, {}});
}

Prompts::Answer ScriptedPrompts::ask(const QString& text, Icon kind, int, const QString& caption,
                                     const QStringList& buttonCaptions)
{
    record({QStringLiteral("question"), kind, caption, text, {}, buttonCaptions, {}});
    // The queue is read after record(), so whileShown can still supply the answer to the very box
    // it is called from.
    return questionAnswers.isEmpty() ? Answer::No : questionAnswers.dequeue();
}

int ScriptedPrompts::choose(const ChoiceRequest& request)
{
    record({QStringLiteral("choice"),
            request.icon,
            request.caption,
            request.text,
            request.details,
            request.buttons,
            {}});
    // With the buttons Yes, No and Cancel, a queued "No" returns 1 and an empty queue returns 2.
    // An empty button list without a queued answer gives -1.
    const qsizetype last = request.buttons.size() - 1;
    if (choiceAnswers.isEmpty())
        return int(last);
    const qsizetype chosen = request.buttons.indexOf(choiceAnswers.dequeue());
    // A queued caption must match a button exactly, letter case included; otherwise the test run
    // aborts here instead of going on with a wrong choice.
    if (chosen < 0)
        qFatal("the choice box has no button the test answers with");
    return int(chosen);
}

QStringList ScriptedPrompts::openFileNames(const OpenFilesRequest& request)
{
    record({QStringLiteral("open"), Icon::None, {}, {}, {}, {}, request.nameFilters});
    return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
}

QString ScriptedPrompts::saveFileName(const SaveFileRequest& request)
{
    record({QStringLiteral("save"), Icon::None, {}, {}, {}, {}, request.fileName});
    lastSaveExtensions = request.extensions;
    lastSaveFolder = request.folder;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

QStringList ScriptedPrompts::existingFolders(const FoldersRequest& request)
{
    record({QStringLiteral("folders"),
            Icon::None,
            request.title,
            request.acceptLabel,
            {},
            {},
            request.startFolder});
    return folderAnswers.isEmpty() ? QStringList() : folderAnswers.dequeue();
}

QList<ScriptedPrompts::Shown> ScriptedPrompts::ofKind(const QString& kind) const
{
    QList<Shown> result;
    for (const Shown& s : shown) {
        if (s.kind == kind)
            result.append(s);
    }
    return result;
}
