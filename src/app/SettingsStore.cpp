/*
 * Loads an INI file into an ordered list of sections, answers reads and writes from memory, and
 * writes the whole list back on flush. Two hashes, one for the sections and one inside each
 * section, map a case-folded name to a place in the list, so the lists keep order and spelling
 * while the hashes do the finding. open() decides once whether the store may touch the disk; a
 * store that may not still works in memory, but its flush() fails.
 */
#include "SettingsStore.h"

#include "TextLines.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

// The key under which a name is found: its case folding, code point by code point, as QString::compare
// folds when it compares without regard to case.
QString folded(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // A character beyond U+FFFF comes as two QChars, and its halves have no folding of their
        // own, so they are joined first. A half without its partner is passed on as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            result.append(QChar(QChar::highSurrogate(f)));
            result.append(QChar(QChar::lowSurrogate(f)));
        } else {
            result.append(QChar(char16_t(f)));
        }
    }
    return result;
}

enum class FileKind
{
    Missing,
    Regular,
    Other,
};

// What stands at the path, links followed. A path that cannot be looked at counts as missing, as it did
// when the store only asked whether the file exists.
FileKind kindOf(const QByteArray& path)
{
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return FileKind::Missing;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

// The whole file, or nothing when it cannot be read. It is opened without waiting (a FIFO put in its place
// after the look would otherwise block) and read only when it still is a regular file.
std::optional<QByteArray> readRegularFile(const QByteArray& path, bool* notRegular)
{
    // The checks that follow use the descriptor, not the path, so what is checked is exactly what
    // is read, even if the name has been given to another file meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *notRegular = true;
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once it has opened it; only after a
    // failed open is that still to be done here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

SettingsStore SettingsStore::open(const QString& fileName, OpenOutcome* outcome)
{
    auto report = [outcome](OpenOutcome o) {
        if (outcome)
            *outcome = o;
    };
    SettingsStore store(fileName, true);
    const QByteArray path = QFile::encodeName(fileName);
    bool notRegular = false;
    switch (kindOf(path)) {
    case FileKind::Missing:
        report(OpenOutcome::Loaded);
        return store;
    case FileKind::Other:
        notRegular = true;
        break;
    case FileKind::Regular:
        // An unreadable file and one that is not UTF-8 both fall through to the replacement below.
        // The read can also set notRegular, when the file was swapped after the first look.
        if (const std::optional<QByteArray> bytes = readRegularFile(path, &notRegular)) {
            if (store.parse(*bytes)) {
                report(OpenOutcome::Loaded);
                return store;
            }
        }
        break;
    }
    // List and index are emptied together, since the index holds places in the list.
    store.m_sections.clear();
    store.m_sectionIndex.clear();
    // Only a regular file is replaced; anything else at that name is not ours to remove.
    if (!notRegular && QFile::remove(fileName)) {
        report(OpenOutcome::Replaced);
        return store;
    }
    store.m_persistent = false;
    report(OpenOutcome::MemoryOnly);
    return store;
}

bool SettingsStore::parse(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the file count as an error as well. The
    // decoding happens on the conversion to QString, so hasError() means something only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes.startsWith(kBom) ? bytes.mid(kBom.size()) : bytes);
    if (decoder.hasError())
        return false;

    // Points into m_sections, where an append may move the elements. It stays good because
    // sectionNamed(), the only thing here that appends, is also what sets it anew.
    Section* current = nullptr;
    const QStringList lines = TextLines::split(text);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &sectionNamed(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        // Splits the untrimmed line at its first "=": "a = b=c" gives the key "a" and the value "
        // b=c", leading blank included. Lines without "=" or before the first section are dropped,
        // as are comments, so the next flush does not write them back.
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        setEntry(*current, raw.left(eq).trimmed(), raw.mid(eq + 1));
    }
    return true;
}

const SettingsStore::Section* SettingsStore::findSection(const QString& name) const
{
    const auto found = m_sectionIndex.constFind(folded(name));
    return found == m_sectionIndex.constEnd() ? nullptr : &m_sections.at(*found);
}

// Finds the section or adds it at the end. The reference is good only until another section is
// added.
SettingsStore::Section& SettingsStore::sectionNamed(const QString& name)
{
    const QString key = folded(name);
    const auto found = m_sectionIndex.constFind(key);
    if (found != m_sectionIndex.constEnd())
        return m_sections[*found];
    // The size before the append is the place the new section will get, so the index must be
    // filled first.
    m_sectionIndex.insert(key, m_sections.size());
    m_sections.append({name, {}, {}});
    return m_sections.last();
}

void SettingsStore::setEntry(Section& section, const QString& key, const QString& value)
{
    // A name met again keeps its first spelling and place and takes the new value.
    const QString name = folded(key);
    const auto found = section.entryIndex.constFind(name);
    if (found != section.entryIndex.constEnd()) {
        section.entries[*found].value = value;
        return;
    }
    section.entryIndex.insert(name, section.entries.size());
    section.entries.append({key, value});
}

QString SettingsStore::readString(const QString& section, const QString& key,
                                  const QString& defaultValue) const
{
    const Section* s = findSection(section);
    if (!s)
        return defaultValue;
    const auto found = s->entryIndex.constFind(folded(key));
    // A key that is there with nothing after its "=" gives an empty text, not the default.
    return found == s->entryIndex.constEnd() ? defaultValue : s->entries.at(*found).value;
}

void SettingsStore::writeString(const QString& section, const QString& key, const QString& value)
{
    setEntry(sectionNamed(section), key, value);
}

QByteArray SettingsStore::serialize() const
{
    QString text;
    for (const Section& s : m_sections) {
        if (!text.isEmpty())
            text += QLatin1String("\r\n");
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry& e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1String("\r\n");
    }
    return kBom + text.toUtf8();
}

bool SettingsStore::flush(QString* error) const
{
    if (!m_persistent) {
        if (error)
            *error = QCoreApplication::translate("SettingsStore", "settings cannot be saved in this session");
        return false;
    }
    QSaveFile file(m_fileName);
    const QByteArray bytes = serialize();
    // Success needs all three steps. If one fails, the QSaveFile drops its temporary file and the
    // old settings file stays in place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
