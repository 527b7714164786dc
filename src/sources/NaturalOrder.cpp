#include "NaturalOrder.h"

#include <QLocale>

namespace {

// The user's locale; for "C" and "POSIX", which Qt's collator compares code unit by code unit and without
// numbers, the plain English one.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

} // namespace

NaturalOrder::NaturalOrder()
    : m_collator(collationLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
}

bool NaturalOrder::lessThan(const QString& a, const QString& b) const
{
    const int order = m_collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void NaturalOrder::sort(QStringList& texts) const
{
    sort(texts, [](const QString& text) -> const QString& { return text; });
}
