#pragma once

#include <QList>
#include <QString>

// The reorderings of the source list as permutations: each function answers the new order as old row
// numbers (result[newRow] = oldRow), computed in one pass over the selection flags.
namespace Ordering {

// Each run of adjacent selected rows moves up one place as a block; the unselected row above it goes below
// it. A run at the top does not move.
QList<int> up(const QList<bool>& selected);
// The mirror of up().
QList<int> down(const QList<bool>& selected);
// The selected rows gather at the top in the order they had; the others keep their order below them.
QList<int> top(const QList<bool>& selected);
// The selected rows gather at the bottom in the order they had.
QList<int> bottom(const QList<bool>& selected);
// The selected rows, in the order they had, go to just above row `target` (or to the end when `target` is
// -1). Dropping onto a selected row changes nothing.
QList<int> dropBefore(const QList<bool>& selected, int target);

bool isIdentity(const QList<int>& order);

// The compare rule of the sorted list: UTF-16 code unit by code unit, a-z raised to A-Z and nothing else
// changed; the first difference decides by code value, and a text that begins the other comes first.
int compareTexts(const QString& a, const QString& b);
// Appends the text with a-z raised to A-Z: comparing two such keys code unit by code unit is compareTexts().
void appendSortKey(QString& keys, QStringView text);

} // namespace Ordering
