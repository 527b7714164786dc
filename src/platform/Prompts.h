#pragma once

#include <QString>
#include <QStringList>

// Everything that asks the user something or tells the user something in a modal box. The desktop
// implementation shows Qt dialogs over the window in front; a run without a display writes to standard error;
// tests script the answers and record what was shown.
class Prompts
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Error,
        Question
    };

    // The button a question was answered with.
    enum class Answer
    {
        Ok,
        Cancel,
        Abort,
        Retry,
        Ignore,
        Yes,
        No
    };

    // The buttons a question offers, as flags.
    enum Button
    {
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Retry = 0x10,
        Abort = 0x20,
        Ignore = 0x40
    };

    struct OpenFilesRequest
    {
        QStringList nameFilters; // "Supported Files (*.mp3 *.wav)", ...
        QString defaultSuffix;
    };

    struct SaveFileRequest
    {
        QString fileName; // preset name, without a folder
        // A chosen name that does not end with "." + one of these gets the first added (FileNames::
        // withExtension), before the dialog asks about replacing a file of that name.
        QStringList extensions;
        QString folder; // where the dialog opens; empty: wherever the dialog chooses
    };

    // A box of problems whose buttons act on them: each button has a caption of its own, and the last one
    // is what closing the box (Escape, the title bar) means.
    struct ChoiceRequest
    {
        Icon icon = Icon::Warning;
        QString caption;
        QString text;
        QString details; // the whole of a long text, shown on demand; empty: none
        QStringList buttons;
    };

    struct FoldersRequest
    {
        QString title;
        QString acceptLabel;
        QString startFolder;
    };

    Prompts() = default;
    virtual ~Prompts() = default;
    Prompts(const Prompts&) = delete;
    Prompts& operator=(const Prompts&) = delete;

    // A modal message box with one OK button.
    virtual void message(Icon icon, const QString& caption, const QString& text) = 0;

    // A modal error box whose long text (a program's output) scrolls and never outgrows the screen.
    virtual void details(const QString& caption, const QString& summary, const QString& text) = 0;

    // A question with the `buttons` given (Button flags) and caller-chosen button captions (the k-th caption
    // to the k-th button from the left). Enter presses OK when present, else Yes, else Retry.
    virtual Answer ask(const QString& text, Icon kind, int buttons, const QString& caption,
                       const QStringList& buttonCaptions) = 0;

    // Asks with the request's buttons; answers the index of the one pressed (the last when the box was
    // closed).
    virtual int choose(const ChoiceRequest& request) = 0;

    virtual QStringList openFileNames(const OpenFilesRequest& request) = 0;
    // Empty when cancelled. The name comes with its extension, and the dialog asks before it is an existing
    // file's.
    virtual QString saveFileName(const SaveFileRequest& request) = 0;
    virtual QStringList existingFolders(const FoldersRequest& request) = 0;

    // The program's Yes/No confirmation: true only when the user answers "Yes".
    bool confirm(const QString& text);
};
