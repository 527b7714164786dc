#include "ConcatList.h"

#include "TextLines.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace ConcatList {

QString line(const QString& path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1String("file '") + escaped + QLatin1String("'\r\n");
}

QByteArray contents(const QStringList& paths)
{
    QString text;
    for (const QString& path : paths)
        text += line(QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path);
    return text.toUtf8();
}

bool write(const QString& fileName, const QStringList& paths, QString* error)
{
    QSaveFile file(fileName);
    const QByteArray bytes = contents(paths);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool onlyFiles(const QByteArray& bytes)
{
    const QStringList lines = TextLines::split(QString::fromUtf8(bytes));
    for (const QString& raw : lines) {
        const QString l = raw.trimmed();
        if (!l.isEmpty() && !l.startsWith(QLatin1Char('#')) && !l.startsWith(QLatin1String("file ")))
            return false;
    }
    return true;
}

QStringList read(const QByteArray& bytes)
{
    QStringList paths;
    const QStringList lines = TextLines::split(QString::fromUtf8(bytes));
    for (const QString& raw : lines) {
        const QString l = raw.trimmed();
        if (!l.startsWith(QLatin1String("file ")))
            continue;
        QString value = l.mid(5).trimmed();
        // The concat syntax: quoted runs in '...', backslash escapes outside quotes.
        QString path;
        bool quoted = false;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == QLatin1Char('\'')) {
                quoted = !quoted;
            } else if (c == QLatin1Char('\\') && !quoted && i + 1 < value.size()) {
                path += value.at(++i);
            } else {
                path += c;
            }
        }
        paths.append(path);
    }
    return paths;
}

} // namespace ConcatList
