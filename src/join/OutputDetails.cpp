/*
 * Derives the output's descriptive fields from the sources' tags, lays one set of details over
 * another, and turns a set into tag keys and values. Fields are walked by number, and tagKey()
 * links each to its key both when reading source tags and when producing output tags.
 */
#include "OutputDetails.h"

namespace {

// Each field's generic key, in the order of OutputDetails::Field.
constexpr std::array<const char*, OutputDetails::kFieldCount> kTagKeys{
    {"title", "artist", "composer", "album", "date", "genre", "comment"}};

// A tag of nothing but whitespace counts as missing; any other is returned untrimmed.
QString tagOf(const AudioFacts& facts, const QString& key)
{
    const QString value = facts.tags.value(key);
    return value.trimmed().isEmpty() ? QString() : value;
}

} // namespace

OutputDetails OutputDetails::fromSources(const QList<AudioFacts>& sources)
{
    OutputDetails details;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field field = Field(i);
        QString found;
        // The title comes from the first source alone, its album before its own title; every other
        // field takes the first source that has it.
        if (field == Field::Title) {
            if (!sources.isEmpty()) {
                found = tagOf(sources.first(), QStringLiteral("album"));
                if (found.isEmpty())
                    found = tagOf(sources.first(), QStringLiteral("title"));
            }
        } else {
            for (const AudioFacts& facts : sources) {
                found = tagOf(facts, tagKey(field));
                if (!found.isEmpty())
                    break;
            }
        }
        details.set(field, found);
    }
    return details;
}

OutputDetails OutputDetails::over(const OutputDetails& defaults) const
{
    OutputDetails result = defaults;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // A field not set here keeps the default's value.
        if (m_values[i])
            result.m_values[i] = m_values[i];
    }
    return result;
}

QMap<QString, QString> OutputDetails::tags() const
{
    QMap<QString, QString> result;
    for (int i = 0; i < kFieldCount; ++i) {
        const QString text = value(Field(i));
        // Blank fields get no entry in the map at all.
        if (!text.trimmed().isEmpty())
            result.insert(tagKey(Field(i)), text);
    }
    return result;
}

QString OutputDetails::tagKey(Field field)
{
    return QLatin1String(kTagKeys[index(field)]);
}
