#include "SourceListActions.h"

#include "FolderScanner.h"
#include "MediaFiles.h"
#include "NaturalOrder.h"
#include "Prompts.h"
#include "SourceListModel.h"

#include <QCoreApplication>
#include <QFileInfo>

// Says busyChanged(true) for as long as it lives.
class SourceListActions::BusySpan final
{
public:
    explicit BusySpan(SourceListActions& actions)
        : m_actions(actions)
    {
        emit m_actions.busyChanged(true);
    }
    ~BusySpan() { emit m_actions.busyChanged(false); }
    BusySpan(const BusySpan&) = delete;
    BusySpan& operator=(const BusySpan&) = delete;

private:
    SourceListActions& m_actions;
};

SourceListActions::SourceListActions(SourceListModel& model, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_prompts(prompts)
{}

void SourceListActions::addFile(const QString& path)
{
    m_model.appendPaths({path});
}

void SourceListActions::addFolder(const QString& folder)
{
    add(scan(folder));
}

QStringList SourceListActions::scan(const QString& folder)
{
    emit statusText(tr("Loading Files..."));
    BusySpan busy(*this);
    // Let the text and the busy cursor show before the scan takes the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_lastFolder = folder;
    QStringList found;
    FolderScanner::scanFolder(folder, found);
    emit statusText(QString());
    return found;
}

void SourceListActions::add(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    BusySpan busy(*this);
    m_model.appendPaths(paths);
}

void SourceListActions::chooseFiles()
{
    QStringList files = m_prompts.openFileNames({MediaFiles::addFilesFilters(), QStringLiteral("mp3")});
    if (files.isEmpty())
        return;
    // The dialog hands them over in the order they were picked; they go in as the folder shows them.
    NaturalOrder().sort(files);
    add(files);
}

void SourceListActions::chooseFolders()
{
    const QStringList folders = m_prompts.existingFolders({tr("Select folder:"), tr("Select"), m_lastFolder});
    if (folders.isEmpty())
        return;
    m_lastFolder = folders.constFirst();
    QStringList found;
    for (const QString& folder : folders)
        found += scan(folder);
    add(found);
}

void SourceListActions::addDropped(const QStringList& paths)
{
    // In the drop's order: files dropped before a folder go in before its contents.
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            files += scan(path);
        else if (MediaFiles::isMediaFile(path))
            files.append(path);
    }
    add(files);
}

void SourceListActions::addArguments(const QStringList& items)
{
    QStringList files;
    for (const QString& item : items) {
        if (QFileInfo(item).isDir())
            files += scan(item);
        else if (MediaFiles::isMediaFile(item))
            files.append(item);
    }
    add(files);
}
