#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

// The twelve strings of an executable's version information, in the order of its string table. The caller
// starts with every field empty; the reader only writes the fields whose entry it finds.
struct VersionStrings
{
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString legalTrademarks;
    QString originalFileName;
    QString productName;
    QString productVersion;
    QString comments;
    QString privateBuild;
    QString specialBuild;
};

class VersionInfoError final : public std::runtime_error
{
public:
    explicit VersionInfoError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Fills `data` from the version information of the executable at `path` (this program's own ELF file or a
// Windows PE file). Reads the first translation only. Throws VersionInfoError, carrying the reason, when the
// file has no readable version information or no translation table; a missing string is not an error.
void readVersionStrings(const QString& path, VersionStrings& data);

// The most significant half of the fixed file version (major << 16 | minor); all ones when it cannot be read.
quint32 readMajorMinor(const QString& path);

// "major.minor" from the most significant half of a fixed file version.
QString versionStringFrom(quint32 fileVersionMS);
