/*
 * Shortens a path before the style draws it, so the style has no need to cut the text its own way.
 * paint works out the room for the text and elided fits the path into it.
 */
#include "PathDelegate.h"

#include <QApplication>
#include <QStyle>

QString PathDelegate::elided(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a folder part, as in "/song.mp3", there is only the name to shorten.
    if (slash <= 0)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    // For "/home/a/b.mp3" the slash is at 7 and the name is "/b.mp3".
    const QString name = path.mid(slash); // with its slash
    const QString ellipsis = QStringLiteral("\u2026");
    const int nameWidth = metrics.horizontalAdvance(ellipsis + name);
    if (nameWidth > width)
        return metrics.elidedText(name.mid(1), Qt::ElideMiddle, width);
    // As much of the folders' beginning as fits before the ellipsis and the name.
    const QString folders = path.left(slash);
    // elidedText counts its own ellipsis, so that width is given back: with 300 in all, 120 for
    // ellipsis and name and 10 for the ellipsis, the folders get 190.
    const QString start =
        metrics.elidedText(folders, Qt::ElideRight, width - nameWidth + metrics.horizontalAdvance(ellipsis));
    return (start.endsWith(ellipsis) ? start : start + ellipsis) + name;
}

void PathDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    // A copy, because option is const and the text is replaced below.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The style keeps a margin inside the text's rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    item.text = elided(item.text, item.fontMetrics, textRect.width() - 2 * margin);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}
