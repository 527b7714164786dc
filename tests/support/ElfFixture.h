#pragma once

#include <QByteArray>
#include <QtGlobal>

// A minimal little-endian ELF64 file that carries a version block as this program does: the header, the
// section names, the block in the section ".vs_version_info" and a table of three sections (none, names,
// version) at the end. Only what a version reader walks is filled in; the setters make hostile edits.
class ElfFixture final
{
public:
    explicit ElfFixture(const QByteArray& versionBlock);

    const QByteArray& bytes() const { return m_bytes; }
    quint64 size() const { return quint64(m_bytes.size()); }

    void setSectionCount(quint16 count);
    void setNamesSection(quint64 offset, quint64 size);
    void setVersionSection(quint64 offset, quint64 size);
    void setVersionSectionType(quint32 type);
    // Where the version section's name starts in the names table.
    void setVersionNameIndex(quint32 index);
    // Appends `tail` after the section table, first padding with `fill` so that the file ends up `size`
    // bytes long.
    void appendTail(qsizetype size, char fill, const QByteArray& tail);

private:
    qsizetype sectionHeader(int index) const;

    QByteArray m_bytes;
    qsizetype m_sectionTable = 0;
};
