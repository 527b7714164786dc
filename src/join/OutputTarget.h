#pragma once

#include "UniqueFd.h"

#include <QString>

// What a join's output name stands for, looked at before any work: a plain file, a link to one, or nothing
// yet. Anything else (a device, a named pipe, a socket, a folder, a link to one of these or to nothing) is
// refused, since replacing it with a file would break what the name was for; so is a name too long for its
// folder. A link is kept: the join replaces the file it points at.
class OutputTarget final
{
public:
    // Looks at `output`, an absolute path.
    static OutputTarget inspect(const QString& output);

    // Why a join cannot write there, in words; empty when it can.
    const QString& refusal() const { return m_refusal; }
    // The file a join replaces or creates: the output, or the file its link points at, by its real path.
    const QString& path() const { return m_path; }

    // A new hidden file beside path(), ".NAME.RANDOM.SUFFIX", created exclusively with `mode`; NAME is the
    // file's name, shortened where the whole would pass the folder's limits. Its descriptor, or none with
    // the reason in `error`; its path in `created`.
    UniqueFd createBeside(const QString& suffix, int mode, QString* created, QString* error) const;

private:
    QString m_refusal;
    QString m_path;
    long m_nameMax = 255; // bytes in a name, in the file's folder
    long m_pathMax = 4096;
};
