/*
 * Turns what the user picks or drops into rows at the end of the source list. Each route ends in
 * SourceListModel::appendPaths(), and none checks for files already listed. Folders go through
 * KlasorYukle(), which finishes its scan before it appends, and the folder it scanned is handed to
 * the next folder dialog.
 */
#include "SourceListActions.h"

#include "BusyCursor.h"
#include "FolderScanner.h"
#include "MediaFiles.h"
#include "Prompts.h"
#include "SourceListModel.h"

#include <QCoreApplication>
#include <QFileInfo>

SourceListActions::SourceListActions(SourceListModel& model, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_prompts(prompts)
{}

void SourceListActions::Ekle(const QString& isim)
{
    m_model.appendPaths({isim});
}

void SourceListActions::KlasorYukle(const QString& klasor)
{
    emit statusText(tr("Loading Files..."));
    BusyCursor busy;
    // Let the text and the cursor show before the scan takes the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_lastFolder = klasor;
    QStringList found;
    FolderScanner::ScanFolder(klasor, found);
    m_model.appendPaths(found);
    // The empty text takes the loading message back once the rows are in.
    emit statusText(QString());
}

void SourceListActions::AddFile1Click()
{
    const QStringList files =
        m_prompts.openFileNames(m_dialogParent, {MediaFiles::addFilesFilters(), QStringLiteral("mp3")});
    if (files.isEmpty())
        return;
    BusyCursor busy;
    m_model.appendPaths(files);
}

void SourceListActions::AddFolder1Click()
{
    const QStringList folders =
        m_prompts.existingFolders(m_dialogParent, {tr("Select folder:"), tr("Select"), m_lastFolder});
    if (folders.isEmpty())
        return;
    m_lastFolder = folders.constFirst();
    for (const QString& folder : folders)
        KlasorYukle(folder);
}

void SourceListActions::addDropped(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        // The folder test comes first, so a folder named like a media file, say album.mp3, is
        // scanned and not added as a row.
        if (QFileInfo(path).isDir()) {
            // Keep the drop's order: files dropped before this folder go in before its contents.
            m_model.appendPaths(files);
            files.clear();
            KlasorYukle(path);
        } else if (MediaFiles::IsMediaFile(path)) {
            files.append(path);
        }
    }
    // Adds the files dropped after the last folder; with none left, the model ignores the empty
    // list.
    m_model.appendPaths(files);
}
