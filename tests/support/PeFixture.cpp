/*
 * Builds a tiny PE image in memory by writing little-endian fields into zero-filled byte arrays.
 * Both public functions go through makePe(), which first lays out the resource tree with the
 * version bytes at its end, then fills in the headers and appends the tree at kRawOffset. A null
 * block gives headers alone, while an empty one still gets a resource section.
 */
#include "PeFixture.h"

#include <QtEndian>

namespace {

using namespace PeFixtureLayout;

constexpr quint32 kOptionalHeaderBytes = kSectionTable - kOptionalHeader;
constexpr quint32 kSectionAlignment = 0x1000;
constexpr quint32 kRawOffset = kResources;

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

QByteArray makePe(const QByteArray* versionBlock)
{
    QByteArray resources;
    if (versionBlock) {
        // type directory -> name directory -> language directory -> data entry -> data
        resources = QByteArray(0x58, '\0');
        // Each directory takes 24 bytes, a 16-byte header and one 8-byte entry, so the three sit
        // at 0x00, 0x18 and 0x30 and the data entry follows at 0x48. The high bit of a target
        // marks another directory instead of a data entry.
        auto directory = [&](qsizetype at, quint32 id, quint32 target) {
            put16(resources, at + 14, 1); // one id entry
            put32(resources, at + 16, id);
            put32(resources, at + 20, target);
        };
        directory(0x00, 16, 0x80000000u | 0x18);
        directory(0x18, 1, 0x80000000u | 0x30);
        directory(0x30, 0x0409, 0x48);
        // The data entry holds an RVA, not a file offset: 0x1058 maps back through the section to
        // 0x1058 - 0x1000 + 0x200 = 0x258 in the file.
        put32(resources, 0x48, kSectionAlignment + 0x58);
        put32(resources, 0x4C, quint32(versionBlock->size()));
        resources.append(*versionBlock);
    }

    QByteArray pe(kRawOffset, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    put32(pe, 0x3C, quint32(kPeOffset));
    pe.replace(kPeOffset, 4, QByteArrayLiteral("PE\0\0"));
    const qsizetype coff = kPeOffset + 4;
    put16(pe, coff, 0x8664);
    put16(pe, coff + 2, versionBlock ? 1 : 0);
    put16(pe, coff + 16, kOptionalHeaderBytes);
    put16(pe, coff + 18, 0x22);
    const qsizetype optional = coff + 20;
    put16(pe, optional, 0x20B);
    put32(pe, optional + 108, 16);
    if (versionBlock) {
        put32(pe, optional + 112 + 2 * 8, kSectionAlignment);
        put32(pe, optional + 112 + 2 * 8 + 4, quint32(resources.size()));
        const qsizetype section = optional + kOptionalHeaderBytes;
        pe.replace(section, 5, QByteArrayLiteral(".rsrc"));
        put32(pe, section + 8, quint32(resources.size()));
        put32(pe, section + 12, kSectionAlignment);
        put32(pe, section + 16, quint32(resources.size()));
        put32(pe, section + 20, kRawOffset);
        pe.append(resources);
    }
    return pe;
}

} // namespace

QByteArray makePeWithVersionResource(const QByteArray& versionBlock)
{
    return makePe(&versionBlock);
}

QByteArray makePeWithoutResources()
{
    return makePe(nullptr);
}
