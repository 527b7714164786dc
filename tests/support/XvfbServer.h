#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A private X server (Xvfb) for tests that start the real program with a display.
class XvfbServer final
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server; false (with the reason in errorString()) when it cannot.
    bool start(const QString& screen = QStringLiteral("1280x1024x24"));
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

    // The environment of a program that should draw on this server.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Polls for a top-level window with exactly this title; its X id, or an empty text on time-out.
    QString waitForWindow(const QString& title, int timeoutMs) const;

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
};
