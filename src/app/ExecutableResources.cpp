/*
 * Finds the version block in an ELF or PE file and returns a copy of its bytes, or a translated
 * reason why there is none. readVersionBlock maps the file, or reads it whole when mapping fails,
 * and fromBytes picks the parser by the leading bytes. fromElf searches the section table for a
 * name, while fromPe walks the resource tree and turns memory addresses into file offsets with
 * rvaToOffset. Both read through Bytes, and offsets taken from the file are checked against its
 * size before they are followed.
 */
#include "ExecutableResources.h"

#include "Translation.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <optional>

namespace ExecutableResources {

CHAINWAVE_DECLARE_TR_FUNCTIONS(ExecutableResources)
namespace {

constexpr quint32 kRtVersion = 16;
constexpr int kMaxResourceDepth = 3; // type, name, language
constexpr quint32 kElfNoBits = 8;    // SHT_NOBITS: a section that takes no room in the file

// Little- or big-endian reads from a file's bytes, which may be a mapping of the file: nothing taken out of
// it refers to them (copy() copies), so the mapping may go once the walk is over. Every read is checked by
// the caller with has(); a read outside the bytes gives 0 all the same.
class Bytes
{
public:
    explicit Bytes(QByteArrayView data, bool bigEndian = false)
        : m_data(data)
        , m_bigEndian(bigEndian)
    {}

    quint64 size() const { return quint64(m_data.size()); }
    // Subtracts instead of adding, so a huge offset or length from a damaged file cannot wrap
    // around. With 100 bytes, offset 96 and length 4 pass, length 5 fails, and offset 100 passes
    // only with length 0.
    bool has(quint64 offset, quint64 length) const { return offset <= size() && length <= size() - offset; }
    quint16 u16(quint64 offset) const { return read<quint16>(offset); }
    quint32 u32(quint64 offset) const { return read<quint32>(offset); }
    quint64 u64(quint64 offset) const { return read<quint64>(offset); }
    char at(quint64 offset) const { return has(offset, 1) ? m_data.at(qsizetype(offset)) : '\0'; }
    bool startsWith(QByteArrayView prefix) const { return m_data.startsWith(prefix); }
    // A copy of bytes that has() vouched for.
    QByteArray copy(quint64 offset, quint64 length) const
    {
        Q_ASSERT(has(offset, length));
        return QByteArray(m_data.constData() + offset, qsizetype(length));
    }
    // The NUL-terminated text at `offset` that must end before `end`; nothing when it does not.
    std::optional<QByteArrayView> terminatedText(quint64 offset, quint64 end) const
    {
        if (offset >= end || !has(offset, end - offset))
            return std::nullopt;
        const char* start = m_data.constData() + offset;
        const void* nul = std::memchr(start, 0, size_t(end - offset));
        if (!nul)
            return std::nullopt;
        // A view into the file's bytes, not a copy: it must not outlive the mapping.
        return QByteArrayView(start, static_cast<const char*>(nul) - start);
    }
    void setBigEndian(bool big) { m_bigEndian = big; }

private:
    template<typename T> T read(quint64 offset) const
    {
        if (!has(offset, sizeof(T)))
            return 0;
        // The pointer may have any alignment; the qFrom...Endian functions read byte-wise where
        // needed, which a cast to T* would not allow.
        const char* p = m_data.constData() + offset;
        return m_bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
    }

    QByteArrayView m_data;
    bool m_bigEndian;
};

// A failure has empty data and a reason; the successful returns fill the data and leave the reason
// empty.
Result failure(const QString& reason)
{
    return {{}, reason};
}

// Byte 4 tells 32-bit (1) from 64-bit (2) files and byte 5 little-endian (1) from big-endian (2).
// These two are single bytes, so they can be read before the byte order is known.
Result fromElf(Bytes& file)
{
    const char elfClass = file.at(4);
    const char elfData = file.at(5);
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return failure(tr("the ELF header is not valid"));
    // Must come before the first multi-byte read, or the header fields of a big-endian file would
    // be read with their bytes swapped.
    file.setBigEndian(elfData == 2);
    const bool is64 = elfClass == 2;

    const quint64 shoff = is64 ? file.u64(0x28) : file.u32(0x20);
    const quint16 shentsize = file.u16(is64 ? 0x3A : 0x2E);
    const quint16 shnum = file.u16(is64 ? 0x3C : 0x30);
    const quint16 shstrndx = file.u16(is64 ? 0x3E : 0x32);
    // The entry size may exceed the standard 64 or 40 bytes, and the walk steps by the file's own
    // value; a smaller one would let field reads run into the next header. Once the whole table is
    // known to lie in the file, each header below can be read without another check.
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64 : 40) ||
        !file.has(shoff, quint64(shnum) * shentsize))
        return failure(tr("the file has no section table"));

    auto sectionType = [&](quint64 header) { return file.u32(header + 4); };
    auto sectionOffset = [&](quint64 header) { return is64 ? file.u64(header + 24) : file.u32(header + 16); };
    auto sectionSize = [&](quint64 header) { return is64 ? file.u64(header + 32) : file.u32(header + 20); };

    const quint64 namesHeader = shoff + quint64(shstrndx) * shentsize;
    const quint64 namesOffset = sectionOffset(namesHeader);
    const quint64 namesSize = sectionSize(namesHeader);
    // A section of this type has an offset but no bytes in the file, so its offset would lead to
    // unrelated data.
    if (sectionType(namesHeader) == kElfNoBits || !file.has(namesOffset, namesSize))
        return failure(tr("the section names of the file are damaged"));

    for (quint16 i = 0; i < shnum; ++i) {
        const quint64 header = shoff + quint64(i) * shentsize;
        // Each name must end inside the names table, wherever that table lies.
        const std::optional<QByteArrayView> name =
            file.terminatedText(namesOffset + file.u32(header), namesOffset + namesSize);
        // One unterminated name ends the search, even if a later section would have matched.
        if (!name)
            return failure(tr("the section names of the file are damaged"));
        if (*name != QByteArrayView(kVersionSectionName))
            continue;
        const quint64 offset = sectionOffset(header);
        const quint64 size = sectionSize(header);
        if (sectionType(header) == kElfNoBits || size == 0)
            return failure(tr("the version section is empty"));
        if (!file.has(offset, size))
            return failure(tr("the version section lies outside the file"));
        return {file.copy(offset, size), {}};
    }
    return failure(tr("the file has no version information"));
}

// The virtual pair places a section in the memory image, the raw pair in the file. The two sizes
// can differ, because of padding in the file or zero-filled memory at the end.
struct PeSection
{
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawOffset = 0;
    quint32 rawSize = 0;
};

// Where `length` bytes at `rva` lie in the file: inside the file's bytes of one section, or nowhere.
std::optional<quint64> rvaToOffset(const QList<PeSection>& sections, quint32 rva, quint64 length)
{
    for (const PeSection& s : sections) {
        if (rva < s.virtualAddress)
            continue;
        // With virtualAddress 0x1000, rawOffset 0x400 and rawSize 0x200, rva 0x1010 gives delta
        // 0x10 and file offset 0x410, and `length` may be at most 0x1F0.
        const quint64 delta = rva - s.virtualAddress;
        // The larger size decides which section owns the address. If virtualSize is 0x300 and
        // rawSize 0x200, delta 0x250 belongs to the section but has no bytes in the file, so the
        // answer is nothing.
        if (delta < qMax(s.virtualSize, s.rawSize))
            return delta <= s.rawSize && length <= s.rawSize - delta
                       ? std::optional<quint64>(quint64(s.rawOffset) + delta)
                       : std::nullopt;
    }
    return std::nullopt;
}

// Expects `file` in its default little-endian mode, the byte order of PE fields.
Result fromPe(const Bytes& file)
{
    const quint32 peOffset = file.u32(0x3C);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, which covers the reads at
    // coff + 2 and coff + 16. has() must stay on the left, since copy() relies on it.
    if (!file.has(peOffset, 24) || file.copy(peOffset, 4) != QByteArrayLiteral("PE\0\0"))
        return failure(tr("the file is not a Windows executable"));
    const quint64 coff = peOffset + 4;
    const quint16 sectionCount = file.u16(coff + 2);
    const quint16 optionalSize = file.u16(coff + 16);
    const quint64 optional = coff + 20;
    if (!file.has(optional, optionalSize) || optionalSize < 2)
        return failure(tr("the executable header is not valid"));
    const quint16 magic = file.u16(optional);
    quint64 directories = 0;
    quint32 directoryCount = 0;
    // 0x10B marks PE32 and 0x20B PE32+, whose wider fields move the directories from 96 to 112.
    // The size test makes sure the count just before them lies inside the header.
    if (magic == 0x10B && optionalSize >= 96) {
        directoryCount = file.u32(optional + 92);
        directories = optional + 96;
    } else if (magic == 0x20B && optionalSize >= 112) {
        directoryCount = file.u32(optional + 108);
        directories = optional + 112;
    } else {
        return failure(tr("the executable header is not valid"));
    }
    // The resource directory is the third; it must lie inside the optional header as its size says.
    if (directoryCount < 3 || directories + 3 * 8 > optional + optionalSize)
        return failure(tr("the file has no version information"));
    // Each directory is an address and a size of 4 bytes each, so the third starts 16 bytes in.
    // Only the address is used; the tree is bounded by its section instead.
    const quint32 resourceRva = file.u32(directories + 2 * 8);
    if (resourceRva == 0)
        return failure(tr("the file has no version information"));

    QList<PeSection> sections;
    // The section table follows the optional header directly, at the size the file states, with 40
    // bytes per entry.
    const quint64 table = optional + optionalSize;
    if (!file.has(table, quint64(sectionCount) * 40))
        return failure(tr("the section table of the file is damaged"));
    for (quint16 i = 0; i < sectionCount; ++i) {
        const quint64 h = table + quint64(i) * 40;
        // The header stores the virtual size before the virtual address, and the raw size before
        // the raw offset, while PeSection has them the other way round; hence 12, 8, 20, 16.
        const PeSection s{file.u32(h + 12), file.u32(h + 8), file.u32(h + 20), file.u32(h + 16)};
        // Checked for each section here, so an offset that rvaToOffset returns later lies inside
        // the file.
        if (!file.has(s.rawOffset, s.rawSize))
            return failure(tr("the section table of the file is damaged"));
        sections.append(s);
    }

    // The resource tree lies in the file's bytes of the section that holds its root.
    const std::optional<quint64> root = rvaToOffset(sections, resourceRva, 16);
    if (!root)
        return failure(tr("the resources of the file are damaged"));
    quint64 treeEnd = *root;
    for (const PeSection& s : sections) {
        if (*root >= s.rawOffset && *root - s.rawOffset < s.rawSize)
            treeEnd = quint64(s.rawOffset) + s.rawSize;
    }
    auto inTree = [&](quint64 offset, quint64 length) {
        return offset >= *root && offset <= treeEnd && length <= treeEnd - offset;
    };

    // Walk type -> name -> language, taking the RT_VERSION type and the first entry below it.
    quint64 directory = *root;
    // The fixed number of levels also ends the walk in a damaged tree whose directory points back
    // to itself.
    for (int depth = 0; depth < kMaxResourceDepth; ++depth) {
        if (!inTree(directory, 16))
            return failure(tr("the resources of the file are damaged"));
        // Named and numbered entries are counted separately but lie in one row, the named ones
        // first, so the sum covers both.
        const quint32 entries = quint32(file.u16(directory + 12)) + file.u16(directory + 14);
        if (!inTree(directory + 16, quint64(entries) * 8))
            return failure(tr("the resources of the file are damaged"));
        std::optional<quint32> target;
        for (quint32 e = 0; e < entries; ++e) {
            const quint64 entry = directory + 16 + quint64(e) * 8;
            const quint32 name = file.u32(entry);
            // The type has to match only at the top level; below it the first name and the first
            // language are taken.
            if (depth == 0 && name != kRtVersion)
                continue;
            target = file.u32(entry + 4);
            break;
        }
        if (!target)
            return failure(tr("the file has no version information"));
        // The top bit marks a subdirectory and the other 31 are an offset from the root, not from
        // the current directory: 0x80000030 is the directory at root + 0x30.
        const bool isDirectory = (*target & 0x80000000u) != 0;
        const quint64 next = *root + (*target & 0x7FFFFFFFu);
        // A data entry is accepted at an earlier level too, but a directory on the last level
        // counts as damage.
        if (depth == kMaxResourceDepth - 1 || !isDirectory) {
            if (isDirectory || !inTree(next, 16))
                return failure(tr("the resources of the file are damaged"));
            const quint32 size = file.u32(next + 4);
            if (size == 0)
                return failure(tr("the version resource is empty"));
            // Unlike the offsets inside the tree, the data entry holds an address in the memory
            // image, so it is translated again and may lie in another section.
            const std::optional<quint64> data = rvaToOffset(sections, file.u32(next), size);
            if (!data || !file.has(*data, size))
                return failure(tr("the version resource lies outside the file"));
            return {file.copy(*data, size), {}};
        }
        directory = next;
    }
    return failure(tr("the file has no version information"));
}

Result fromBytes(QByteArrayView data)
{
    Bytes file(data);
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x7F escape. The 64 bytes cover the larger ELF header, so fromElf can read its fields
    // directly.
    if (file.startsWith("\x7F"
                        "ELF") &&
        file.has(0, 64))
        return fromElf(file);
    // The 64 bytes include the field at 0x3C that fromPe reads first.
    if (file.startsWith("MZ") && file.has(0, 64))
        return fromPe(file);
    return failure(tr("the file is not an executable"));
}

} // namespace

Result readVersionBlock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(f.errorString());
    // Map rather than read: only the headers and the block itself are touched. The block found is a copy,
    // so the mapping goes before this returns.
    const qint64 size = f.size();
    // An empty file is not mapped; it goes through the read below and ends as "not an executable".
    if (uchar* mapped = size > 0 ? f.map(0, size) : nullptr) {
        Result result = fromBytes(QByteArrayView(reinterpret_cast<const char*>(mapped), qsizetype(size)));
        f.unmap(mapped);
        return result;
    }
    // Clears the error of a failed map(); left in place, it would make the check after readAll()
    // report a failure although the read succeeded.
    f.unsetError();
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return failure(f.errorString());
    return fromBytes(data);
}

} // namespace ExecutableResources
