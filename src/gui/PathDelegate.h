#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

// Draws a path so that its file name, the part people read, stays visible: a path too long for its cell loses
// the middle of its folders first ("/home/…/Audiobooks/Chapter 10.mp3"), and only a file name too long by
// itself loses its own middle.
class PathDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PathDelegate)

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // `path` as it fits into `width` pixels of `metrics`' font.
    static QString elided(const QString& path, const QFontMetrics& metrics, int width);
};
