/*
 * Runs one join from a list file: start() reads the list, makes its sources' paths absolute and
 * hands them to ListFileJoin. Its result returns through the handler connected in the constructor,
 * which ends the run with finished(0) for success or, through fail(), finished(1).
 */
#include "PairedJoin.h"

#include "ConcatList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

PairedJoin::PairedJoin(FfmpegInvocation& invocation, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_join(invocation, prompts)
{
    connect(&m_join, &ListFileJoin::finished, this, [this](FfmpegInvocation::Result result) {
        if (result == FfmpegInvocation::Result::Ok) {
            m_running = false;
            emit finished(0);
            return;
        }
        fail(result == FfmpegInvocation::Result::Cancelled ? tr("Cancelled") : tr("Error"));
    });
}

void PairedJoin::fail(const QString& status)
{
    // Cleared before the signals, so that a slot on finished() may call start() again.
    m_running = false;
    emit statusText(status);
    emit finished(1);
}

void PairedJoin::cancel()
{
    // m_running stays set here; the handler of ListFileJoin's finished() clears it.
    if (m_running)
        m_join.cancel();
}

void PairedJoin::start(const QString& input, const QString& output, const JoinOptions& options)
{
    Q_ASSERT(!m_running);
    m_running = true;
    emit statusText(tr("Processing %1...").arg(input));

    const QString list = QFileInfo(input).absoluteFilePath();
    const QString target = QFileInfo(output).absoluteFilePath();
    if (!QFileInfo(list).isFile()) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] { fail(tr("File not found!")); });
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(list);
    const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QStringList sources;
    // Relative sources count from the list's folder, not the working directory: "a.mp3" in
    // /music/list.txt becomes /music/a.mp3.
    for (const QString& source : ConcatList::read(contents))
        sources.append(QFileInfo(source).isRelative() ? QFileInfo(list).dir().filePath(source) : source);
    m_join.start(list, sources, ConcatList::onlyFiles(contents), target, options);
}
