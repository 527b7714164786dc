/*
 * Reads version details from an executable in two steps: ExecutableResources fetches the raw
 * block, and VersionBlock::Reader parses it. Both public readers share that path but report
 * failure differently: the strings reader throws with the reason, while the number reader drops
 * the reason and returns a marker value.
 */
#include "VersionInfo.h"

#include "ExecutableResources.h"
#include "Translation.h"
#include "VersionBlock.h"

#include <QCoreApplication>
#include <array>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(VersionInfo)

std::optional<VersionBlock::Reader> readBlock(const QString& path, QString* whyNot)
{
    const ExecutableResources::Result found = ExecutableResources::readVersionBlock(path);
    // An empty block is the sign of failure here. `whyNot` is written without a check, so it must
    // not be null.
    if (found.block.isEmpty()) {
        *whyNot = found.error;
        return std::nullopt;
    }
    return VersionBlock::Reader::parse(found.block, whyNot);
}

} // namespace

// Every throw comes before the first assignment to a field, so `data` is unchanged when an error
// is reported.
void readVersionStrings(const QString& path, VersionStrings& data)
{
    QString whyNot;
    const std::optional<VersionBlock::Reader> block = readBlock(path, &whyNot);
    if (!block)
        throw VersionInfoError(tr("Cannot read the version information of %1: %2").arg(path, whyNot));

    const auto translations = block->translations(QStringLiteral("\\VarFileInfo\\Translation\\"));
    if (!translations || translations->isEmpty())
        throw VersionInfoError(
            tr("Cannot read the version information of %1: it has no translation table").arg(path));

    const VersionBlock::Translation& first = translations->first();
    // String tables are keyed by four hex digits each for language and code page, so 0x0409 and
    // 0x04E4 give "040904e4". The lower-case digits still match a key in capitals, because the
    // lookup ignores case.
    const QString table = QStringLiteral("%1%2")
                              .arg(first.language, 4, 16, QLatin1Char('0'))
                              .arg(first.codePage, 4, 16, QLatin1Char('0'));

    const std::array<std::pair<QString*, const char*>, 12> fields{{
        {&data.companyName, "\\CompanyName"},
        {&data.fileDescription, "\\FileDescription"},
        {&data.fileVersion, "\\FileVersion"},
        {&data.internalName, "\\InternalName"},
        {&data.legalCopyright, "\\LegalCopyright"},
        {&data.legalTrademarks, "\\LegalTrademarks"},
        {&data.originalFileName, "\\OriginalFileName"},
        {&data.productName, "\\ProductName"},
        {&data.productVersion, "\\ProductVersion"},
        {&data.comments, "\\Comments"},
        {&data.privateBuild, "\\PrivateBuild"},
        {&data.specialBuild, "\\SpecialBuild"},
    }};
    for (const auto& [field, entry] : fields) {
        const QString query = QLatin1String("\\StringFileInfo\\") + table + QLatin1String(entry);
        // A missing entry leaves its field as it was, but one that is present and empty overwrites
        // it.
        if (std::optional<QString> value = block->string(query))
            *field = *value;
    }
}

quint32 readMajorMinor(const QString& path)
{
    QString whyNot;
    const std::optional<VersionBlock::Reader> block = readBlock(path, &whyNot);
    if (!block)
        return 0xFFFFFFFFu;
    const std::optional<VersionBlock::FixedFileInfo> fixed = block->fixedFileInfo();
    return fixed ? fixed->fileVersionMS : 0xFFFFFFFFu;
}

QString versionStringFrom(quint32 fileVersionMS)
{
    // Prints both halves in decimal: 0x0002000A becomes "2.10". The all-ones result of
    // readMajorMinor() would come out as "65535.65535", so test for it beforehand.
    return QStringLiteral("%1.%2").arg(fileVersionMS >> 16).arg(fileVersionMS & 0xFFFFu);
}
