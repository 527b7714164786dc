#pragma once

#include "Shell.h"

// Shell on a freedesktop desktop: QDesktopServices for addresses and files, the file manager over D-Bus
// (org.freedesktop.FileManager1), falling back to opening the containing folder.
class DesktopShell final : public Shell
{
public:
    bool openUrl(const QUrl& url) override;
    void showInFileManager(const QString& path) override;
    void showFileProperties(const QString& path) override;
    void beep() override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    // Through org.freedesktop.Notifications on the session bus, without waiting for an answer. The body
    // goes as markup, its text escaped, where the service reads markup ("body-markup"), else as it is.
    void notify(const QString& summary, const QString& body) override;

private:
    static void callFileManager(const QString& method, const QString& path);
};
