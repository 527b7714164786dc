/*
 * Runs Xvfb as a child process and points other programs at it. start() must succeed first, as it
 * learns the display number that environment() hands out and waitForWindow() searches on. The
 * server ends with this object.
 */
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        // A polite request comes first so that the server can remove its lock and socket files; it
        // is killed only if it is still running after five seconds.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool XvfbServer::start(const QString& screen)
{
    // -displayfd lets the server pick a free display and tell us its number.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-dpi"), QStringLiteral("96")});
    if (!m_server.waitForStarted(10000)) {
        m_error = m_server.errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // The newline marks the number as complete, since a read may deliver only part of it. Output
    // of "99" and a newline becomes the display ":99". The loop also ends early if the server
    // exits.
    while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        out += m_server.readAllStandardOutput();
    }
    const QByteArray number = out.trimmed();
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not report a display");
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    return true;
}

QProcessEnvironment XvfbServer::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_display);
    // A toolkit that finds a Wayland display may prefer it and open its window on the developer's
    // desktop instead.
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

QString XvfbServer::waitForWindow(const QString& title, int timeoutMs) const
{
    // xdotool takes a regular expression that matches anywhere in a title, so the title is escaped
    // and anchored: "a.b" becomes "^a\.b$".
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    QDeadlineTimer deadline(timeoutMs);
    // The search runs at least once, even with a time-out of 0. The deadline is checked only
    // between rounds, so a slow search can overrun it.
    do {
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--name"), pattern});
        search.waitForFinished(5000);
        const QString found = QString::fromLatin1(search.readAllStandardOutput()).trimmed();
        if (!found.isEmpty())
            return found.section(QLatin1Char('\n'), 0, 0);
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return {};
}
