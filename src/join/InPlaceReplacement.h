#pragma once

#include "OutputTarget.h"

#include <QString>
#include <sys/stat.h>

// Writing a joined file into the earlier output's own inode, for a file whose identity matters: one with more
// than one name (hard links), or with an access control list, both of which a new file put in its place
// would lose. Done only with a joined file that is complete and judged good.
//
// Writing over a file cannot be done in one step as a rename can, so the earlier content is first copied
// aside beside it; if writing over fails midway, that copy is put back, and if even that fails, both the copy
// and the joined file are left for the user, and the message names them.
namespace InPlaceReplacement {

// Whether the file at `path` (`facts` from lstat) must keep its identity.
bool isNeeded(const QString& path, const struct stat& facts);

struct Outcome
{
    bool replaced = false;
    QString error;           // why not, and what became of the output, in words
    bool joinedKept = false; // the joined file is left for the user (named in `error`)
};

// Writes the content of the file `joined` over the file `target` stands for, which must still be the one
// `expected` describes. The joined file is removed once its content is the output's.
Outcome replace(const OutputTarget& target, const QString& joined, const struct stat& expected);

} // namespace InPlaceReplacement
