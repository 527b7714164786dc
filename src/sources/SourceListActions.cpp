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
    emit statusText(tr("Loading Files..."));
    BusySpan busy(*this);
    // Let the text and the busy cursor show before the scan takes the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_lastFolder = folder;
    QStringList found;
    FolderScanner::scanFolder(folder, found);
    m_model.appendPaths(found);
    emit statusText(QString());
}

void SourceListActions::chooseFiles()
{
    QStringList files = m_prompts.openFileNames({MediaFiles::addFilesFilters(), QStringLiteral("mp3")});
    if (files.isEmpty())
        return;
    // The dialog hands them over in the order they were picked; they go in as the folder shows them.
    NaturalOrder().sort(files);
    BusySpan busy(*this);
    m_model.appendPaths(files);
}

void SourceListActions::chooseFolders()
{
    const QStringList folders = m_prompts.existingFolders({tr("Select folder:"), tr("Select"), m_lastFolder});
    if (folders.isEmpty())
        return;
    m_lastFolder = folders.constFirst();
    for (const QString& folder : folders)
        addFolder(folder);
}

void SourceListActions::addDropped(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            // Keep the drop's order: files dropped before this folder go in before its contents.
            m_model.appendPaths(files);
            files.clear();
            addFolder(path);
        } else if (MediaFiles::isMediaFile(path)) {
            files.append(path);
        }
    }
    m_model.appendPaths(files);
}

void SourceListActions::addArguments(const QStringList& items)
{
    for (const QString& item : items) {
        if (QFileInfo(item).isDir())
            addFolder(item);
        else if (MediaFiles::isMediaFile(item))
            addFile(item);
    }
}
