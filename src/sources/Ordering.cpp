/*
 * Computes row orders from selection flags without touching a model, and compares texts without
 * regard to the case of A-Z. In an order, order[newRow] is the old row, so each result holds every
 * row exactly once. up() and down() shift runs of selected rows by one place; the others regroup
 * the rows and keep the order within each group.
 */
#include "Ordering.h"

#include <numeric>

namespace Ordering {
namespace {

QList<int> identity(qsizetype n)
{
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Puts the selected rows first or last, keeping the order within both groups.
QList<int> gather(const QList<bool>& selected, bool atTop)
{
    QList<int> chosen;
    QList<int> others;
    for (int i = 0; i < selected.size(); ++i)
        (selected[i] ? chosen : others).append(i);
    return atTop ? chosen + others : others + chosen;
}

// Letters outside a to z pass unchanged, so accented letters still differ by case.
char16_t raised(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

} // namespace

QList<int> up(const QList<bool>& selected)
{
    const int n = int(selected.size());
    QList<int> order = identity(n);
    // Starts at 1 because a run touching the top cannot rise; its rows are skipped, each having a
    // selected row above it.
    for (int i = 1; i < n; ++i) {
        if (!selected[i] || selected[i - 1])
            continue;
        // A run of selected rows starts at i; the row above it moves below the run.
        int end = i;
        while (end + 1 < n && selected[end + 1])
            ++end;
        // With rows 2 and 3 of five selected, above is 1 and the order becomes 0 2 3 1 4.
        const int above = order[i - 1];
        for (int k = i; k <= end; ++k)
            order[k - 1] = k;
        order[end] = above;
        i = end;
    }
    return order;
}

QList<int> down(const QList<bool>& selected)
{
    const int n = int(selected.size());
    QList<int> order = identity(n);
    // Mirrors up() from the other end: with rows 1 and 2 of four selected, below is 3 and the
    // order becomes 0 3 1 2.
    for (int i = n - 2; i >= 0; --i) {
        if (!selected[i] || selected[i + 1])
            continue;
        int start = i;
        while (start - 1 >= 0 && selected[start - 1])
            --start;
        const int below = order[i + 1];
        for (int k = i; k >= start; --k)
            order[k + 1] = k;
        order[start] = below;
        i = start;
    }
    return order;
}

QList<int> top(const QList<bool>& selected)
{
    return gather(selected, true);
}

QList<int> bottom(const QList<bool>& selected)
{
    return gather(selected, false);
}

QList<int> dropBefore(const QList<bool>& selected, int target)
{
    const int n = int(selected.size());
    // A target past the last row means the end of the list, like a negative one.
    if (target >= n)
        target = -1;
    if (target >= 0 && selected[target])
        return identity(n);
    QList<int> chosen;
    QList<int> before;
    QList<int> after;
    // With rows 0 and 3 of five selected and target 2, before is 1, chosen 0 3 and after 2 4,
    // which gives 1 0 3 2 4.
    for (int i = 0; i < n; ++i) {
        if (selected[i])
            chosen.append(i);
        else if (target < 0 || i < target)
            before.append(i);
        else
            after.append(i);
    }
    return before + chosen + after;
}

bool isIdentity(const QList<int>& order)
{
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] != i)
            return false;
    }
    return true;
}

void appendSortKey(QString& keys, QStringView text)
{
    const qsizetype start = keys.size();
    keys.append(text);
    // Taken after append(), which may move the buffer. The key is as long as its text, so start
    // and text.size() locate it among the others.
    QChar* key = keys.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i)
        key[i] = QChar(raised(key[i].unicode()));
}

int compareTexts(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = raised(pa[i]);
        const char16_t cb = raised(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text begins the other, the shorter goes first. Texts differing only in the case of
    // A-Z give 0, so 0 does not mean identical.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace Ordering
