#pragma once

#include "Shell.h"

// The shell of a run without a display: nothing can be shown, so every request fails quietly; a beep rings
// the terminal's bell when standard error is one.
class ConsoleShell final : public Shell
{
public:
    bool openUrl(const QUrl&) override { return false; }
    void showInFileManager(const QString&) override {}
    void showFileProperties(const QString&) override {}
    void beep() override;
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void notify(const QString&, const QString&) override {}
};
