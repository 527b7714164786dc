#pragma once

#include <QByteArray>
#include <QString>

// Whether a finished FFmpeg run produced the file it should have. FFmpeg exits with 0 after some failures
// (a full disk while writing the trailer, a source it could not open), so its exit status alone proves
// nothing: the run must also be free of errors of writing (read from the lines it logged at error level,
// ProcessLog), and the file must open, hold audio and last as long as the sources together.
namespace OutputJudge {

struct Run
{
    bool started = false;    // FFmpeg ran at all
    bool normalExit = false; // it was not killed
    int exitCode = -1;
    QByteArray log;     // what it printed
    QString startError; // why it could not be started
};

struct Verdict
{
    bool good = false;
    QString summary; // when not good: what went wrong, in plain words, as the first line of the report
};

// The words for a disk that had no room for the joined file.
QString diskFullText();

// What went wrong in plain words, when FFmpeg's log tells (a full disk, a cover too large for the format);
// empty otherwise.
QString reasonIn(const QByteArray& log);

// `expectedSeconds` at or below zero skips the length test (a source's duration unknown, or a list that
// cuts its files).
Verdict judge(const Run& run, const QString& outputFile, double expectedSeconds);

// The length the output may be off by: half a second and 1 %.
double toleranceFor(double expectedSeconds);

} // namespace OutputJudge
