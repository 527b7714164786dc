#include "ExecutableResources.h"

#include "Translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <optional>

namespace ExecutableResources {

CHAINWAVE_DECLARE_TR_FUNCTIONS(ExecutableResources)
namespace {

constexpr quint32 kRtVersion = 16;
constexpr int kMaxResourceDepth = 3; // type, name, language

// Bounds-checked little- or big-endian reads from a file held in memory.
class Bytes
{
public:
    explicit Bytes(QByteArray data, bool bigEndian = false)
        : m_data(std::move(data))
        , m_bigEndian(bigEndian)
    {}

    bool has(quint64 offset, quint64 size) const
    {
        return offset <= quint64(m_data.size()) && size <= quint64(m_data.size()) - offset;
    }
    quint16 u16(quint64 offset) const { return read<quint16>(offset); }
    quint32 u32(quint64 offset) const { return read<quint32>(offset); }
    quint64 u64(quint64 offset) const { return read<quint64>(offset); }
    QByteArray mid(quint64 offset, quint64 size) const
    {
        return m_data.mid(qsizetype(offset), qsizetype(size));
    }
    const QByteArray& data() const { return m_data; }
    void setBigEndian(bool big) { m_bigEndian = big; }

private:
    template<typename T> T read(quint64 offset) const
    {
        if (!has(offset, sizeof(T)))
            return 0;
        const char* p = m_data.constData() + offset;
        return m_bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
    }

    QByteArray m_data;
    bool m_bigEndian;
};

Result fromElf(Bytes& file)
{
    const char elfClass = file.data().at(4);
    const char elfData = file.data().at(5);
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return {{}, tr("the ELF header is not valid")};
    file.setBigEndian(elfData == 2);
    const bool is64 = elfClass == 2;

    const quint64 shoff = is64 ? file.u64(0x28) : file.u32(0x20);
    const quint16 shentsize = file.u16(is64 ? 0x3A : 0x2E);
    const quint16 shnum = file.u16(is64 ? 0x3C : 0x30);
    const quint16 shstrndx = file.u16(is64 ? 0x3E : 0x32);
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64 : 40) ||
        !file.has(shoff, quint64(shnum) * shentsize))
        return {{}, tr("the file has no section table")};

    auto sectionOffset = [&](quint64 header) { return is64 ? file.u64(header + 24) : file.u32(header + 16); };
    auto sectionSize = [&](quint64 header) { return is64 ? file.u64(header + 32) : file.u32(header + 20); };

    const quint64 namesHeader = shoff + quint64(shstrndx) * shentsize;
    const quint64 namesOffset = sectionOffset(namesHeader);
    const quint64 namesSize = sectionSize(namesHeader);
    if (!file.has(namesOffset, namesSize))
        return {{}, tr("the section names of the file are damaged")};
    const QByteArray names = file.mid(namesOffset, namesSize);

    for (quint16 i = 0; i < shnum; ++i) {
        const quint64 header = shoff + quint64(i) * shentsize;
        const quint32 nameIndex = file.u32(header);
        if (nameIndex >= quint32(names.size()))
            continue;
        if (qstrcmp(names.constData() + nameIndex, kVersionSectionName) != 0)
            continue;
        const quint64 offset = sectionOffset(header);
        const quint64 size = sectionSize(header);
        if (!file.has(offset, size))
            return {{}, tr("the version section lies outside the file")};
        return {file.mid(offset, size), {}};
    }
    return {{}, tr("the file has no version information")};
}

struct PeSection
{
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawOffset = 0;
    quint32 rawSize = 0;
};

std::optional<quint64> rvaToOffset(const QList<PeSection>& sections, quint32 rva)
{
    for (const PeSection& s : sections) {
        const quint32 extent = qMax(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent)
            return quint64(s.rawOffset) + (rva - s.virtualAddress);
    }
    return std::nullopt;
}

Result fromPe(const Bytes& file)
{
    const quint32 peOffset = file.u32(0x3C);
    if (!file.has(peOffset, 24) || file.mid(peOffset, 4) != QByteArrayLiteral("PE\0\0"))
        return {{}, tr("the file is not a Windows executable")};
    const quint64 coff = peOffset + 4;
    const quint16 sectionCount = file.u16(coff + 2);
    const quint16 optionalSize = file.u16(coff + 16);
    const quint64 optional = coff + 20;
    const quint16 magic = file.u16(optional);
    quint64 directories = 0;
    quint32 directoryCount = 0;
    if (magic == 0x10B) {
        directoryCount = file.u32(optional + 92);
        directories = optional + 96;
    } else if (magic == 0x20B) {
        directoryCount = file.u32(optional + 108);
        directories = optional + 112;
    } else {
        return {{}, tr("the executable header is not valid")};
    }
    if (directoryCount < 3)
        return {{}, tr("the file has no version information")};
    const quint32 resourceRva = file.u32(directories + 2 * 8);
    if (resourceRva == 0)
        return {{}, tr("the file has no version information")};

    QList<PeSection> sections;
    const quint64 table = optional + optionalSize;
    for (quint16 i = 0; i < sectionCount; ++i) {
        const quint64 h = table + quint64(i) * 40;
        if (!file.has(h, 40))
            return {{}, tr("the section table of the file is damaged")};
        sections.append({file.u32(h + 12), file.u32(h + 8), file.u32(h + 20), file.u32(h + 16)});
    }
    const std::optional<quint64> root = rvaToOffset(sections, resourceRva);
    if (!root)
        return {{}, tr("the resources of the file are damaged")};

    // Walk type -> name -> language, taking the RT_VERSION type and the first entry below it.
    quint64 directory = *root;
    for (int depth = 0; depth < kMaxResourceDepth; ++depth) {
        if (!file.has(directory, 16))
            return {{}, tr("the resources of the file are damaged")};
        const quint32 entries = quint32(file.u16(directory + 12)) + file.u16(directory + 14);
        std::optional<quint32> target;
        for (quint32 e = 0; e < entries; ++e) {
            const quint64 entry = directory + 16 + quint64(e) * 8;
            const quint32 name = file.u32(entry);
            if (depth == 0 && name != kRtVersion)
                continue;
            target = file.u32(entry + 4);
            break;
        }
        if (!target)
            return {{}, tr("the file has no version information")};
        const bool isDirectory = (*target & 0x80000000u) != 0;
        const quint64 next = *root + (*target & 0x7FFFFFFFu);
        if (depth == kMaxResourceDepth - 1 || !isDirectory) {
            if (isDirectory || !file.has(next, 16))
                return {{}, tr("the resources of the file are damaged")};
            const std::optional<quint64> data = rvaToOffset(sections, file.u32(next));
            const quint32 size = file.u32(next + 4);
            if (!data || !file.has(*data, size))
                return {{}, tr("the version resource lies outside the file")};
            return {file.mid(*data, size), {}};
        }
        directory = next;
    }
    return {{}, tr("the file has no version information")};
}

} // namespace

Result readVersionBlock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{}, f.errorString()};
    // Map rather than read: only the headers and the block itself are touched.
    const qint64 size = f.size();
    const uchar* mapped = size > 0 ? f.map(0, size) : nullptr;
    QByteArray data;
    if (mapped) {
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size));
    } else {
        f.unsetError();
        data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return {{}, f.errorString()};
    }
    Bytes file(std::move(data));
    if (file.data().startsWith("\x7F"
                               "ELF") &&
        file.has(0, 64))
        return fromElf(file);
    if (file.data().startsWith("MZ") && file.has(0, 64))
        return fromPe(file);
    return {{}, tr("the file is not an executable")};
}

} // namespace ExecutableResources
