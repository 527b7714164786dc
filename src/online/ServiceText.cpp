/*
 * Trims, takes apart and scrambles short texts. The scrambler XORs each UTF-8 byte with the high
 * byte of a running state, and the scrambled byte then moves the state on. Because both directions
 * feed that same scrambled byte to nextState, they pass through the same states, which is what
 * brings the text back.
 */
#include "ServiceText.h"

#include <QList>
#include <cstdint>

namespace {

// The scrambler's running state: a 16-bit value that starts at the key and moves on with every byte.
constexpr std::uint16_t kScrambleKey = 0xB7E1;
constexpr std::uint16_t kScrambleMultiplier = 0x8F35;
constexpr std::uint16_t kScrambleAddend = 0x3A1D;

// Worked out modulo 2^32 in unsigned arithmetic (the operands would otherwise be promoted to int, whose
// product can overflow) and cut to 16 bits, which gives the same state as arithmetic modulo 2^16.
std::uint16_t nextState(std::uint16_t state, std::uint8_t scrambled)
{
    const std::uint32_t sum = std::uint32_t{state} + std::uint32_t{scrambled};
    return static_cast<std::uint16_t>(sum * std::uint32_t{kScrambleMultiplier} +
                                      std::uint32_t{kScrambleAddend});
}

std::uint8_t highByte(std::uint16_t state)
{
    return static_cast<std::uint8_t>(state >> 8);
}

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    // Text of nothing but blanks has brought begin up to end by now, so this loop does not run and
    // the result is empty.
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString extractTag(const QString& line, const QString& tag)
{
    if (line.isEmpty() || tag.isEmpty())
        return {};
    const QString name = tag.toLower();
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QLatin1String("</") + name + QLatin1Char('>');
    if (!line.startsWith(open, Qt::CaseSensitive) || !line.endsWith(close, Qt::CaseSensitive))
        return {};
    // With the tag "url", a line of 14 characters loses 5 for the opening tag and 6 for the
    // closing one: 3 are taken from position 5.
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QString scrambleText(const QString& text)
{
    const QByteArray plain = text.toUtf8();
    QByteArray scrambled;
    scrambled.reserve(plain.size());
    std::uint16_t state = kScrambleKey;
    for (const char byte : plain) {
        // "AA" gives "F6D6": 0x41 ^ 0xB7 is 0xF6, the state becomes 0x97A0, and 0x41 ^ 0x97 is
        // 0xD6.
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte) ^ highByte(state));
        scrambled.append(static_cast<char>(c));
        state = nextState(state, c);
    }
    return QString::fromLatin1(scrambled.toHex().toUpper());
}

QString unscrambleText(const QString& digits)
{
    // hexValue knows upper-case letters only.
    const QString upper = digits.toUpper();
    QByteArray plain;
    plain.reserve(upper.size() / 2);
    std::uint16_t state = kScrambleKey;
    for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
        const int high = hexValue(upper.at(i));
        const int low = hexValue(upper.at(i + 1));
        if (high < 0 || low < 0)
            return {};
        const auto c = static_cast<std::uint8_t>(high * 16 + low);
        plain.append(static_cast<char>(c ^ highByte(state)));
        // Takes the scrambled byte, not the plain one, as scrambleText does; otherwise the two
        // states would part after the first byte.
        state = nextState(state, c);
    }
    return QString::fromUtf8(plain);
}
