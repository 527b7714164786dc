#include "VersionBlock.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// A version block of the fuzzer's bytes, parsed and asked what start-up asks of it (the translations, the
// string table of each, the fixed file version), and a few paths that are not there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
    QString whyNot;
    const std::optional<VersionBlock::Reader> reader = VersionBlock::Reader::parse(block, &whyNot);
    if (!reader)
        return 0;
    reader->fixedFileInfo();
    QStringList tables{QStringLiteral("040904E4")};
    if (const auto translations = reader->translations(QStringLiteral("\\VarFileInfo\\Translation\\"))) {
        for (const VersionBlock::Translation& translation : *translations) {
            tables.append(QStringLiteral("%1%2")
                              .arg(translation.language, 4, 16, QLatin1Char('0'))
                              .arg(translation.codePage, 4, 16, QLatin1Char('0')));
        }
    }
    for (const QString& table : std::as_const(tables)) {
        for (const char* name : {"CompanyName", "ProductName", "FileVersion", ""})
            reader->string(QLatin1String("\\StringFileInfo\\") + table + QLatin1Char('\\') +
                           QLatin1String(name));
    }
    reader->string(QStringLiteral("\\"));
    reader->string(QStringLiteral("\\\\StringFileInfo\\\\"));
    reader->translations(QStringLiteral("\\"));
    reader->translations(QStringLiteral("\\StringFileInfo"));
    return 0;
}
