#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The order people expect from their file manager: letters by the user's locale without regard to case, and
// runs of digits by their value, so that "Chapter 2" comes before "chapter 10". Names that differ only in
// case keep a fixed order between them.
class NaturalOrder final
{
public:
    NaturalOrder();

    // True when `a` goes before `b`.
    bool lessThan(const QString& a, const QString& b) const;
    // Sorts the texts in place.
    void sort(QStringList& texts) const;
    // The same for any items, by the text `nameOf` gives each.
    template<typename Item, typename NameOf> void sort(QList<Item>& items, NameOf nameOf) const;

private:
    QCollator m_collator;
};

template<typename Item, typename NameOf> void NaturalOrder::sort(QList<Item>& items, NameOf nameOf) const
{
    // Keys made once per item: comparing them is a plain comparison of bytes.
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append({m_collator.sortKey(nameOf(items.at(i))), i});
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return order < 0;
        return nameOf(items.at(a.second)) < nameOf(items.at(b.second));
    });
    QList<Item> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys)
        sorted.append(std::move(items[key.second]));
    items = std::move(sorted);
}
