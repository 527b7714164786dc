/*
 * Cuts a text into lines in one pass.
 */
#include "TextLines.h"

namespace TextLines {

QStringList split(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one ending; without this skip its LF would add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Added even when empty: a text ending in a newline gives a last empty line.
    lines.append(text.mid(start));
    return lines;
}

} // namespace TextLines
