#pragma once

#include "FfmpegInvocation.h"
#include "JoinJob.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A merge job as the window runs it, over a program folder and a data folder of the test's own.
struct JoinHarness
{
    QTemporaryDir program;
    QTemporaryDir data;
    ScriptedPrompts prompts;
    RecordingShell shell;
    FfmpegInvocation invocation{prompts, program.path()};
    JoinJob job{invocation, prompts, shell, data.path() + QLatin1Char('/')};

    QString listFile() const { return data.filePath(QStringLiteral("temp.txt")); }

    // Runs the job to its end with `saveAs` as the save dialog's answer (empty: cancelled). Returns false
    // when the job ended without a result (nothing started).
    bool run(const QStringList& sources, const JoinOptions& options, const QString& saveAs,
             FfmpegInvocation::Result* result = nullptr, int timeoutMs = 120000)
    {
        if (!saveAs.isEmpty())
            prompts.saveAnswers.enqueue(saveAs);
        QSignalSpy finished(&job, &JoinJob::finished);
        job.start(sources, options);
        if (finished.isEmpty() && !job.isRunning())
            return false;
        if (finished.isEmpty() && !finished.wait(timeoutMs))
            qFatal("the join did not end");
        if (result)
            *result = finished.constFirst().constFirst().value<FfmpegInvocation::Result>();
        return true;
    }

    // Puts an executable script named ffmpeg into the program folder, where it is found before any other.
    // Each run appends its arguments, one a line, to <program>/calls.log.
    void installStubFfmpeg(const QByteArray& body)
    {
        const QString path = program.filePath(QStringLiteral("ffmpeg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the stub");
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/calls.log\"\n"
            "for a in \"$@\"; do out=\"$a\"; done\n");
        f.write(body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    int stubCalls() const
    {
        QFile f(program.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count("-f\nconcat\n"));
    }
};
