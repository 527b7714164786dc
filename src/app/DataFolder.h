#pragma once

#include <QString>

// True when a new file can be created in `folder`: the probe file "chk.tmp" is created exclusively and
// removed at once. A stray "chk.tmp" already there therefore answers false.
bool isFolderWritable(const QString& folder);

// The folder of settings.ini and the join's own files, always ending with "/": the program's folder when it
// is writable and not under /usr, else <configBase>/<company>/<product>/, whose levels are created when
// missing. A folder under /usr is not even probed.
QString chooseDataFolder(const QString& programFolder, const QString& configBase, const QString& company,
                         const QString& product);
