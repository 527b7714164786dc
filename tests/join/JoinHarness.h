#pragma once

#include "FfmpegStub.h"
#include "JoinJob.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A join job as the window runs it, over a program folder and a data folder of the test's own.
struct JoinHarness
{
    QTemporaryDir program;
    QTemporaryDir data;
    ScriptedPrompts prompts;
    RecordingShell shell;
    JoinJob job{prompts, shell, program.path(), data.path() + QLatin1Char('/')};

    // What a join left in the data folder: nothing, once it is over (its list file is removed).
    QStringList leftInData() const { return QDir(data.path()).entryList(QDir::Files | QDir::Hidden); }

    // Runs the job to its end (its check, then the join) with `saveAs` as the save dialog's answer (empty:
    // cancelled). Returns false when the job ended without a result (the problems' box or the dialog was
    // left without a join).
    bool run(const QStringList& sources, const JoinOptions& options, const QString& saveAs,
             JoinOutcome::Kind* result = nullptr, int timeoutMs = 120000)
    {
        if (!saveAs.isEmpty())
            prompts.saveAnswers.enqueue(saveAs);
        QSignalSpy finished(&job, &JoinJob::finished);
        job.start(sources, options);
        QDeadlineTimer deadline(timeoutMs);
        while (job.isRunning()) {
            if (deadline.hasExpired())
                qFatal("the join did not end");
            QTest::qWait(5);
        }
        if (finished.isEmpty())
            return false;
        if (result)
            *result = finished.constFirst().constFirst().value<JoinOutcome::Kind>();
        return true;
    }

    // The text of the box of problems the check before the save dialog showed; empty when it showed none.
    QString problems() const
    {
        const auto boxes = prompts.ofKind(QStringLiteral("choice"));
        return boxes.isEmpty() ? QString() : boxes.constLast().text;
    }

    // FFmpeg replaced by a script (see FfmpegStub) that runs `body`.
    void installStubFfmpeg(const QByteArray& body) { FfmpegStub::install(program.path(), body); }
    int stubCalls() const { return FfmpegStub::runs(program.path()); }
};
