/*
 * Declares the desktop prompts, which keep no state of their own: each call names the window its
 * dialog belongs to.
 */
#pragma once

#include "Prompts.h"

class QtPrompts final : public Prompts
{
public:
    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    void details(QWidget* parent, const QString& caption, const QString& summary,
                 const QString& text) override;
    /* Button captions are matched in a fixed button order, whatever the flag values: Yes, then No,
       then Cancel. */
    int customMessageDialog(QWidget* parent, const QString& text, Icon kind, int buttons,
                            const QString& caption, const QStringList& buttonCaptions) override;
    QStringList openFileNames(QWidget* parent, const OpenFilesRequest& request) override;
    QString saveFileName(QWidget* parent, const SaveFileRequest& request) override;
    QStringList existingFolders(QWidget* parent, const FoldersRequest& request) override;
};
