#include "ServiceText.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The web service's text as the update check reads it, from the fuzzer's bytes as UTF-8: a line of the
// answer and the tag looked for (the first line, when there are two), the trimming, and the scrambler, which
// must give back every text it scrambles.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    trimControls(text);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString tag = lineEnd < 0 ? QStringLiteral("version") : text.left(lineEnd);
    extractTag(lineEnd < 0 ? text : text.mid(lineEnd + 1), tag);
    extractTag(text, QStringLiteral("version"));
    extractTag(text, QStringLiteral("url"));
    unscrambleText(text);
    if (unscrambleText(scrambleText(text)) != text)
        std::abort();
    return 0;
}
