/*
 * Joins a program and its arguments into one line, quoting word by word.
 */
#include "CommandText.h"

#include <algorithm>

namespace {

bool isPlain(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("_-./:=+,@%").contains(c);
}

QString quoted(const QString& word)
{
    // An empty word is quoted too, as '', or it would vanish from the line.
    if (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), isPlain))
        return word;
    QString result = word;
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    result.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + result + QLatin1Char('\'');
}

} // namespace

QString commandText(const QString& program, const QStringList& arguments)
{
    QString text = quoted(program);
    for (const QString& argument : arguments)
        text += QLatin1Char(' ') + quoted(argument);
    return text;
}
