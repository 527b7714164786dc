/*
 * Builds the file image in one byte array, front to back: header, names, version block, section
 * table. Each part's offset is taken from the array's size just before it is appended, then
 * written into the header fields that point to it. The setters later overwrite single fields in
 * place, without moving any bytes or checking that the values fit.
 */
#include "ElfFixture.h"

#include <QtEndian>

namespace {

constexpr qsizetype kHeaderSize = 64;
constexpr qsizetype kSectionHeaderSize = 64;
constexpr int kSectionCount = 3;
constexpr int kNamesSection = 1;
constexpr int kVersionSection = 2;
constexpr quint32 kProgBits = 1;
constexpr quint32 kStringTable = 3;

// The put functions overwrite bytes that must already exist; they do not grow the array.
void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put64(QByteArray& b, qsizetype at, quint64 v)
{
    qToLittleEndian(v, b.data() + at);
}

void alignTo(QByteArray& b, qsizetype alignment)
{
    while (b.size() % alignment != 0)
        b.append('\0');
}

} // namespace

ElfFixture::ElfFixture(const QByteArray& versionBlock)
{
    m_bytes = QByteArray(kHeaderSize, '\0');
    // The literal is split after \x7F because the E of "ELF" is a hex digit and would be read as
    // part of the escape.
    m_bytes.replace(0, 7,
                    QByteArrayLiteral("\x7F"
                                      "ELF\x02\x01\x01"));
    put16(m_bytes, 0x10, 2);    // an executable
    put16(m_bytes, 0x12, 0x3E); // x86-64
    put32(m_bytes, 0x14, 1);
    put16(m_bytes, 0x34, kHeaderSize);
    put16(m_bytes, 0x3A, kSectionHeaderSize);
    put16(m_bytes, 0x3C, kSectionCount);
    put16(m_bytes, 0x3E, kNamesSection);

    // The names start at bytes 1 and 11 of this table, the values the section headers carry as
    // name indexes.
    const QByteArray names = QByteArrayLiteral("\0.shstrtab\0.vs_version_info\0");
    const qsizetype namesOffset = m_bytes.size();
    m_bytes.append(names);
    alignTo(m_bytes, 4);
    const qsizetype blockOffset = m_bytes.size();
    m_bytes.append(versionBlock);
    alignTo(m_bytes, 8);

    // With a 101-byte block, the names fill 64 to 92, the block ends at 193 and the padding puts
    // the table at 200.
    m_sectionTable = m_bytes.size();
    put64(m_bytes, 0x28, quint64(m_sectionTable));
    m_bytes.append(QByteArray(kSectionCount * kSectionHeaderSize, '\0'));
    const qsizetype namesHeader = sectionHeader(kNamesSection);
    put32(m_bytes, namesHeader, 1);
    put32(m_bytes, namesHeader + 4, kStringTable);
    put64(m_bytes, namesHeader + 24, quint64(namesOffset));
    put64(m_bytes, namesHeader + 32, quint64(names.size()));
    const qsizetype versionHeader = sectionHeader(kVersionSection);
    put32(m_bytes, versionHeader, 11);
    put32(m_bytes, versionHeader + 4, kProgBits);
    put64(m_bytes, versionHeader + 24, quint64(blockOffset));
    put64(m_bytes, versionHeader + 32, quint64(versionBlock.size()));
}

qsizetype ElfFixture::sectionHeader(int index) const
{
    return m_sectionTable + index * kSectionHeaderSize;
}

void ElfFixture::setSectionCount(quint16 count)
{
    put16(m_bytes, 0x3C, count);
}

// Changes only what the header claims; the names themselves stay where they are.
void ElfFixture::setNamesSection(quint64 offset, quint64 size)
{
    put64(m_bytes, sectionHeader(kNamesSection) + 24, offset);
    put64(m_bytes, sectionHeader(kNamesSection) + 32, size);
}

void ElfFixture::setVersionSection(quint64 offset, quint64 size)
{
    put64(m_bytes, sectionHeader(kVersionSection) + 24, offset);
    put64(m_bytes, sectionHeader(kVersionSection) + 32, size);
}

void ElfFixture::setVersionSectionType(quint32 type)
{
    put32(m_bytes, sectionHeader(kVersionSection) + 4, type);
}

void ElfFixture::setVersionNameIndex(quint32 index)
{
    put32(m_bytes, sectionHeader(kVersionSection), index);
}

void ElfFixture::appendTail(qsizetype size, char fill, const QByteArray& tail)
{
    // A 384-byte file with size 1000 and a 16-byte tail gets 600 bytes of padding. If the file and
    // the tail already exceed the size, nothing is padded and the result is longer.
    const qsizetype padding = size - m_bytes.size() - tail.size();
    if (padding > 0)
        m_bytes.append(QByteArray(padding, fill));
    m_bytes.append(tail);
}
