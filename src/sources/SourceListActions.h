#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Prompts;
class SourceListModel;

// The ways files enter the source list: the Add Files dialog, folder scans (Add Folder, drops, the command
// line) and single files. What one command brings goes in as one addition, one step to undo.
class SourceListActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListActions)

public:
    SourceListActions(SourceListModel& model, Prompts& prompts, QObject* parent = nullptr);

    // Appends one row for the file, whatever it is; a file that cannot be found gets the size text -1.
    void addFile(const QString& path);
    // Scans the folder tree and appends a row for each media file in it, in one model update.
    void addFolder(const QString& folder);

    void chooseFiles();
    void chooseFolders();

    // Dropped files and folders, in the order of the drop: folders are scanned, media files added, the rest
    // ignored.
    void addDropped(const QStringList& paths);
    // The command line's list form: folders are scanned and media files added, in the arguments' order.
    void addArguments(const QStringList& items);

signals:
    void statusText(const QString& text);
    // Work that holds the event loop for a while (a folder scan, a large add) begins or ends.
    void busyChanged(bool busy);

private:
    class BusySpan;

    // Scans the folder tree for media files, saying so on the status line.
    QStringList scan(const QString& folder);
    // Appends the rows in one model update.
    void add(const QStringList& paths);

    SourceListModel& m_model;
    Prompts& m_prompts;
    QString m_lastFolder;
};
