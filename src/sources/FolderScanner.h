#pragma once

#include <QString>
#include <QStringList>

// The recursive walk behind "Add Folder...", drops and the command line: the media files of a folder tree,
// depth first, each folder's entries in natural order (NaturalOrder: "Track 2" before "track 10", a subfolder
// at its place among its siblings), hidden ones included. Links to folders are followed, but no folder is
// entered twice, so a link loop ends.
class FolderScanner final
{
public:
    // Appends the media files found under `folder` to `found`. A folder that cannot be listed adds nothing.
    static void scanFolder(const QString& folder, QStringList& found);
};
