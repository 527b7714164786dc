#pragma once

#include "OutputTarget.h"

#include <QString>

// Where a join writes before it is judged: a new file beside the output, created exclusively under a hidden
// name. Only a join judged good takes the output's place; any other ending removes it, so an earlier output
// is never touched by a join that fails, is stopped or is cancelled.
//
// The joined file takes the place of the earlier one in one step, by a rename, with the earlier file's mode,
// and its owner and group as far as the program may set them. A file whose identity matters, one with hard
// links or an access control list (InPlaceReplacement), is written over in place instead.
class TemporaryOutput final
{
public:
    TemporaryOutput() = default;
    // Removes the file unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates the file beside the output `target` stands for (its folder must exist). False with the reason
    // when it cannot.
    bool create(const OutputTarget& target, QString* error);
    bool isCreated() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }

    // Puts the file in the output's place. False with the reason, and what became of the output, when it
    // cannot; the file is then removed, unless the reason names it as kept for the user.
    bool commit(QString* error);
    // Removes the file.
    void discard();

private:
    OutputTarget m_target;
    QString m_path;
};
