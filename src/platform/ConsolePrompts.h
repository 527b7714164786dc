#pragma once

#include "Prompts.h"

#include <cstdio>

// Prompts for a run without a display: everything the user would be told goes to standard error, and
// nothing waits for an answer (questions answer No, dialogs are cancelled).
class ConsolePrompts final : public Prompts
{
public:
    explicit ConsolePrompts(std::FILE* out = stderr)
        : m_out(out)
    {}

    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    void details(QWidget* parent, const QString& caption, const QString& summary,
                 const QString& text) override;
    int customMessageDialog(QWidget* parent, const QString& text, Icon kind, int buttons,
                            const QString& caption, const QStringList& buttonCaptions) override;
    QStringList openFileNames(QWidget*, const OpenFilesRequest&) override { return {}; }
    QString saveFileName(QWidget*, const SaveFileRequest&) override { return {}; }
    QStringList existingFolders(QWidget*, const FoldersRequest&) override { return {}; }

    // One line of text, as the status bar would show it.
    void status(const QString& text);

private:
    void write(const QString& text);

    std::FILE* m_out;
};
