#pragma once

#include <QHash>
#include <QList>
#include <QString>

// settings.ini: an INI file held in memory and rewritten whole on every flush. It is written as UTF-8 with a
// byte-order mark and CR LF line ends; section and key names match without regard to case, values are kept
// and compared exactly.
class SettingsStore final
{
public:
    enum class OpenOutcome
    {
        Loaded,     // the file was read (or did not exist yet)
        Replaced,   // the file could not be read or was not UTF-8; it was deleted and the store starts empty
        MemoryOnly, // the file could neither be read nor deleted, or it is no regular file (a FIFO, a device,
                    // a folder; links followed): it is left alone, the store starts empty and never writes
    };

    static SettingsStore open(const QString& fileName, OpenOutcome* outcome = nullptr);

    const QString& fileName() const { return m_fileName; }
    bool isPersistent() const { return m_persistent; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    // Writes the whole file atomically (a temporary file renamed over it). On failure the file on disk is
    // left as it was and `error` says why.
    bool flush(QString* error = nullptr) const;

    // The bytes flush() writes.
    QByteArray serialize() const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    // Names are found through their case-folded form, so that reading a file costs time in proportion to
    // its size however many keys it holds.
    struct Section
    {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> entryIndex; // folded key -> place in entries
    };

    SettingsStore(QString fileName, bool persistent)
        : m_fileName(std::move(fileName))
        , m_persistent(persistent)
    {}
    bool parse(const QByteArray& bytes);
    const Section* findSection(const QString& name) const;
    Section& sectionNamed(const QString& name);
    static void setEntry(Section& section, const QString& key, const QString& value);

    QString m_fileName;
    bool m_persistent;
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> place in m_sections
};
