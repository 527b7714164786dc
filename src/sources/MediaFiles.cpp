#include "MediaFiles.h"

namespace MediaFiles {

const QStringList& mediaExtensions()
{
    static const QStringList extensions{
        QStringLiteral(".mp4"),  QStringLiteral(".mkv"),  QStringLiteral(".avi"),  QStringLiteral(".mpg"),
        QStringLiteral(".mpeg"), QStringLiteral(".mov"),  QStringLiteral(".wmv"),  QStringLiteral(".flv"),
        QStringLiteral(".f4v"),  QStringLiteral(".mp3"),  QStringLiteral(".wma"),  QStringLiteral(".wav"),
        QStringLiteral(".m4a"),  QStringLiteral(".ogg"),  QStringLiteral(".aiff"), QStringLiteral(".aac"),
        QStringLiteral(".ac3"),  QStringLiteral(".eac3"), QStringLiteral(".mp2"),  QStringLiteral(".wv"),
        QStringLiteral(".webm"), QStringLiteral(".flac")};
    return extensions;
}

bool isMediaFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return false;
    QString extension = path.mid(dot);
    for (QChar& c : extension) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return mediaExtensions().contains(extension);
}

QString formatSize(qint64 size, const QLocale& locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(size);
}

QStringList addFilesFilters()
{
    static const char* const patterns[] = {"*.mp3",  "*.wav", "*.m4a", "*.wma",  "*.flac", "*.webm",
                                           "*.aiff", "*.aac", "*.ogg", "*.opus", "*.ac3",  "*.eac3",
                                           "*.mp2",  "*.wv",  "*.mp4", "*.mkv",  "*.avi",  "*.mpg",
                                           "*.mpeg", "*.mov", "*.wmv", "*.flv",  "*.f4v"};
    QStringList supported;
    for (const char* p : patterns)
        supported.append(QLatin1String(p));
    return {QStringLiteral("Supported Files (%1)").arg(supported.join(QLatin1Char(' '))),
            QStringLiteral("All Files (*)")};
}

} // namespace MediaFiles
