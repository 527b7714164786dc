#pragma once

#include <QString>

// What went wrong during one update check. The check reads the flag to decide whether to trust the answer;
// the text is kept for diagnosis only and never shown. Used by the check's worker alone.
class CheckErrorRecord final
{
public:
    // A message that is blank once trimmed is dropped; any other sets the flag and is appended after two CRs.
    void add(const QString& message);
    void clear();

    const QString& text() const { return m_text; }
    bool hasErrors() const { return m_flag; }

private:
    QString m_text;
    bool m_flag = false;
};
