#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// The desktop around the program: opening addresses and files, the file manager, the system beep, starting a
// program. The real implementation talks to the desktop; tests record the calls.
class Shell
{
public:
    Shell() = default;
    virtual ~Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Opens a web address in the browser, or a local file (file: URL) with its default application.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the file manager on the file's folder with the file selected.
    virtual void showInFileManager(const QString& path) = 0;
    // Shows the file manager's properties of the file.
    virtual void showFileProperties(const QString& path) = 0;
    virtual void beep() = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Shows a desktop notification; nothing happens, and nothing waits, where the desktop has no
    // notification service.
    virtual void notify(const QString& summary, const QString& body) = 0;
};
