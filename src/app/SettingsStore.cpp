#include "SettingsStore.h"

#include "TextLines.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

SettingsStore SettingsStore::open(const QString& fileName, OpenOutcome* outcome)
{
    auto report = [outcome](OpenOutcome o) {
        if (outcome)
            *outcome = o;
    };
    SettingsStore store(fileName, true);
    QFile file(fileName);
    if (!file.exists()) {
        report(OpenOutcome::Loaded);
        return store;
    }
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError && parse(bytes, store.m_sections)) {
            report(OpenOutcome::Loaded);
            return store;
        }
        file.close();
    }
    store.m_sections.clear();
    if (QFile::remove(fileName)) {
        report(OpenOutcome::Replaced);
        return store;
    }
    store.m_persistent = false;
    report(OpenOutcome::MemoryOnly);
    return store;
}

bool SettingsStore::parse(const QByteArray& bytes, QList<Section>& sections)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes.startsWith(kBom) ? bytes.mid(kBom.size()) : bytes);
    if (decoder.hasError())
        return false;

    Section* current = nullptr;
    const QStringList lines = TextLines::split(text);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            for (Section& s : sections) {
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = &s;
            }
            if (!current) {
                sections.append({name, {}});
                current = &sections.last();
            }
            continue;
        }
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        const QString key = raw.left(eq).trimmed();
        const QString value = raw.mid(eq + 1);
        bool replaced = false;
        for (Entry& e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->entries.append({key, value});
    }
    return true;
}

QString SettingsStore::readString(const QString& section, const QString& key,
                                  const QString& defaultValue) const
{
    for (const Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry& e : s.entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
        }
    }
    return defaultValue;
}

void SettingsStore::writeString(const QString& section, const QString& key, const QString& value)
{
    Section* target = nullptr;
    for (Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            target = &s;
    }
    if (!target) {
        m_sections.append({section, {}});
        target = &m_sections.last();
    }
    for (Entry& e : target->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    target->entries.append({key, value});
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
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
