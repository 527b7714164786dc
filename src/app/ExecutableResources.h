#pragma once

#include <QByteArray>
#include <QString>

// Finds the version block inside an executable file: the section named kVersionSectionName of an ELF file
// (where this program keeps its own), or the RT_VERSION resource of a Windows PE file. The file may have been
// made to mislead: every offset, length and count in it is checked against the file and the section it
// belongs to before it is followed.
namespace ExecutableResources {

inline constexpr char kVersionSectionName[] = ".vs_version_info";

struct Result
{
    QByteArray block; // a copy of the block; empty when nothing was found
    QString error;    // why nothing was found; never empty when the block is
};

Result readVersionBlock(const QString& path);

} // namespace ExecutableResources
