#pragma once

#include "Prompts.h"

#include <cstdio>

// Prompts for a run without a display: boxes become lines on standard error, questions are answered "No"
// and dialogs are cancelled, so nothing ever waits for a person.
class ConsolePrompts final : public Prompts
{
public:
    explicit ConsolePrompts(std::FILE* out = stderr)
        : m_out(out)
    {}

    void message(Icon icon, const QString& caption, const QString& text) override;
    void details(const QString& caption, const QString& summary, const QString& text) override;
    Answer ask(const QString& text, Icon kind, int buttons, const QString& caption,
               const QStringList& buttonCaptions) override;
    // Writes the text; the last button (the one that leaves things as they are) is the answer.
    int choose(const ChoiceRequest& request) override;
    QStringList openFileNames(const OpenFilesRequest&) override { return {}; }
    QString saveFileName(const SaveFileRequest&) override { return {}; }
    QStringList existingFolders(const FoldersRequest&) override { return {}; }

    // A status line ("Processing ...", "Error").
    void status(const QString& text);

private:
    void write(const QString& text);

    std::FILE* m_out;
};
