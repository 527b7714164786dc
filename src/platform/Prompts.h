#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Everything that asks the user something or tells the user something in a modal box. The real
// implementation shows Qt dialogs; tests script the answers and record what was shown.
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

    // Dialog results, with the values the rest of the program compares against.
    enum Result
    {
        IdOk = 1,
        IdCancel = 2,
        IdAbort = 3,
        IdRetry = 4,
        IdIgnore = 5,
        IdYes = 6,
        IdNo = 7
    };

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
    virtual void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) = 0;

    // A modal error box whose long text (a program's output) scrolls and never outgrows the screen.
    virtual void details(QWidget* parent, const QString& caption, const QString& summary,
                         const QString& text) = 0;

    // The standard message dialog with caller-chosen caption and button captions (the k-th caption to the
    // k-th button from the left). Enter presses OK when present, else Yes, else Retry. Answers a Result.
    virtual int customMessageDialog(QWidget* parent, const QString& text, Icon kind, int buttons,
                                    const QString& caption, const QStringList& buttonCaptions) = 0;

    virtual QStringList openFileNames(QWidget* parent, const OpenFilesRequest& request) = 0;
    // Empty when cancelled. The dialog asks before overwriting an existing file.
    virtual QString saveFileName(QWidget* parent, const SaveFileRequest& request) = 0;
    virtual QStringList existingFolders(QWidget* parent, const FoldersRequest& request) = 0;
};
