#pragma once

#include "Shell.h"

#include <QList>
#include <QString>
#include <QStringList>

// Shell for tests: records every call and does nothing on the desktop.
class RecordingShell final : public Shell
{
public:
    struct Call
    {
        QString what; // "openUrl", "showInFileManager", "showFileProperties", "beep", "startDetached",
                      // "notify" (target: the summary, arguments: the body)
        QString target;
        QStringList arguments;
    };

    QList<Call> calls;

    bool openUrl(const QUrl& url) override;
    void showInFileManager(const QString& path) override;
    void showFileProperties(const QString& path) override;
    void beep() override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void notify(const QString& summary, const QString& body) override;

    QList<Call> callsOf(const QString& what) const;
    int beeps() const { return int(callsOf(QStringLiteral("beep")).size()); }
};
