#pragma once

#include "CommandLine.h"
#include "FfmpegCommand.h"
#include "JoinRun.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <optional>

// The command line's form for scripts, "--output FILE [--format NAME] [--reencode | --copy]
// [--chapters | --no-chapters] [--loudness LUFS [--loudness-mode file|all]] [--jobs N] SOURCE...": joins
// files, and the media files of folders, without a window and by its options alone. Without --reencode or
// --copy it copies when the sources allow it and re-encodes otherwise, and says which on standard error.
// Refusals and failures go there too, in words that name the option to use; on a terminal, the progress is
// one line there, rewritten in place.
class ScriptJoin final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptJoin)

public:
    // Appends the media files under a folder, in the order Add Folder lists them.
    using FolderScan = std::function<void(const QString& folder, QStringList& found)>;

    struct Setup
    {
        QString programFolder;
        QString workFolder; // for the join's own files
        FolderScan scanFolder;
        std::FILE* errors = stderr;
        bool showProgress = false; // standard error is a terminal
    };

    explicit ScriptJoin(Setup setup, QObject* parent = nullptr);

    // Returns at once; finished() follows.
    void start(const CommandLine& line);
    bool isRunning() const { return m_run.isRunning(); }
    void cancel() { m_run.cancel(); }

    // The sources: each file as it is, each folder as its media files. Empty, with `error` set, when a source
    // does not exist.
    static QStringList sourcesFor(const QStringList& items, const FolderScan& scanFolder, QString* error);

    // Every form and option, for --help and for a mistake of use.
    static QString usage();

signals:
    // 0 after a successful join, 1 after a refusal or failure. Mistakes of use are answered by the command
    // line's parsing, but for those only the sources show (2: a file of chapter names that does not name
    // each source).
    void finished(int exitCode);

private:
    void showProgress();
    void clearProgress();
    void tellMethod(JoinPlan::Method method, const QString& reason);
    void onFinished(const JoinOutcome& outcome);
    void end(int exitCode, const QString& message = {}, const QString& details = {});
    void write(const QString& text);

    Setup m_setup;
    JoinRun m_run;
    bool m_progressShown = false;
    std::optional<bool> m_asked; // --reencode or --copy, when given
    const OutputFormat* m_format = nullptr;
};
