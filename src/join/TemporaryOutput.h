#pragma once

#include <QString>

// Where a join writes before it is judged: a new file beside the output, created exclusively under a hidden
// name. Only a join judged good is renamed over the output, in one step; any other ending removes it, so an
// earlier output is never touched by a join that fails, is stopped or is cancelled.
class TemporaryOutput final
{
public:
    TemporaryOutput() = default;
    // Removes the file unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates the file for `output` (its folder must exist). False with the reason when it cannot.
    bool create(const QString& output, QString* error);
    bool isCreated() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    const QString& output() const { return m_output; }

    // Renames the file over the output. False with the reason when it cannot; the file is then removed.
    bool commit(QString* error);
    // Removes the file.
    void discard();

private:
    QString m_output;
    QString m_path;
};
