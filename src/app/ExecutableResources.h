#pragma once

#include <QByteArray>
#include <QString>

// Finds the version block inside an executable file: the section named kVersionSectionName of an ELF file
// (where this program keeps its own), or the RT_VERSION resource of a Windows PE file.
namespace ExecutableResources {

inline constexpr char kVersionSectionName[] = ".vs_version_info";

struct Result
{
    QByteArray block; // empty when nothing was found
    QString error;    // why nothing was found
};

Result readVersionBlock(const QString& path);

} // namespace ExecutableResources
