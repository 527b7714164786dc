#pragma once

#include "Prompts.h"

#include <QPointer>

class QWidget;

// Prompts as Qt's dialogs. Each box belongs to the window the user is in: the dialog in front (the About box,
// the feedback form), else the active window, else the main window given here.
class QtPrompts final : public Prompts
{
public:
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    void message(Icon icon, const QString& caption, const QString& text) override;
    void details(const QString& caption, const QString& summary, const QString& text) override;
    Answer ask(const QString& text, Icon kind, int buttons, const QString& caption,
               const QStringList& buttonCaptions) override;
    int choose(const ChoiceRequest& request) override;
    QStringList openFileNames(const OpenFilesRequest& request) override;
    QString saveFileName(const SaveFileRequest& request) override;
    QStringList existingFolders(const FoldersRequest& request) override;

private:
    QWidget* owner() const;

    QPointer<QWidget> m_mainWindow;
};
