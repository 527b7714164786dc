#pragma once

#include <QString>

// Small text tools around the exchange with the web service and the update check's store.

// The text without blanks and control characters (U+0000 to U+0020) at either end.
QString TrimControls(const QString& text);

// What stands between "<tag>" and "</tag>" when the line is exactly that element (the tag in lower case,
// nothing before or after it); otherwise empty text.
QString ExtractTag(const QString& line, const QString& tag);

// The MD5 digest of the text taken as 7-bit ASCII (a character outside ASCII counts as "?"), as 32 upper-case
// hexadecimal digits.
QString Md5Hex(const QString& text);

// A reversible scrambling that keeps a text out of plain sight in a settings file; it is not encryption.
// ScrambleText gives upper-case hexadecimal digits; UnscrambleText takes them back (either letter case) and
// gives empty text for anything that is not a string of digit pairs.
QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& digits);
