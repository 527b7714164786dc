#include "MediaFiles.h"

namespace MediaFiles {

namespace {

// The one list of what the program takes as media, in the order the Add Files dialog offers them: the output
// formats' extensions, then other audio files FFmpeg decodes (audiobooks, Ogg, AIFF-C and Matroska audio,
// Monkey's Audio, True Audio, DTS, Musepack, AMR, Core Audio, ringtones), then the video containers whose
// sound can be joined.
constexpr const char* kExtensions[] = {
    ".mp3", ".wav", ".m4a", ".wma", ".flac", ".webm", ".aiff", ".aac", ".ogg", ".opus", ".ac3", ".eac3",
    ".mp2", ".wv",  ".m4b", ".oga", ".aif",  ".aifc", ".mka",  ".ape", ".tta", ".dts",  ".mpc", ".amr",
    ".caf", ".m4r", ".mp4", ".mkv", ".avi",  ".mpg",  ".mpeg", ".mov", ".wmv", ".flv",  ".f4v"};

} // namespace

const QStringList& mediaExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const char* extension : kExtensions)
            list.append(QLatin1String(extension));
        return list;
    }();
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
    QStringList supported;
    for (const QString& extension : mediaExtensions())
        supported.append(QLatin1Char('*') + extension);
    return {QStringLiteral("Supported Files (%1)").arg(supported.join(QLatin1Char(' '))),
            QStringLiteral("All Files (*)")};
}

} // namespace MediaFiles
