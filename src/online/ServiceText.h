#pragma once

#include <QString>

// Small text tools around the exchange with the web service and the update check's store.

// The text without blanks and control characters (U+0000 to U+0020) at either end.
QString trimControls(const QString& text);

// What stands between "<tag>" and "</tag>" when the line is exactly that element (the tag in lower case,
// nothing before or after it); otherwise empty text.
QString extractTag(const QString& line, const QString& tag);

// A reversible scrambling that keeps a text out of plain sight in a settings file; it is not encryption.
// scrambleText gives upper-case hexadecimal digits; unscrambleText takes them back (either letter case) and
// gives empty text for anything that is not a string of digit pairs.
QString scrambleText(const QString& text);
QString unscrambleText(const QString& digits);
