#include "Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <memory>

namespace {

// Renders an SVG picture at whatever size and pixel ratio it is shown at. Unlike Qt's own SVG icon engine,
// it reads the file only when the picture is first drawn, and only once: most pictures (menu entries,
// dialogs) are not drawn at start-up at all. Parts drawn in "currentColor" take the palette's text colour
// of the moment, so that they stand out on a dark palette as on a light one.
class SvgPictureEngine final : public QIconEngine
{
public:
    explicit SvgPictureEngine(QString path)
        : m_path(std::move(path))
    {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = render((QSizeF(rect.size()) * ratio).toSize(), mode);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return render(size, mode); }

    // QIcon hands over the size in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QPixmap picture = render(size, mode);
        picture.setDevicePixelRatio(scale);
        return picture;
    }

    QIconEngine* clone() const override { return new SvgPictureEngine(m_path); }
    QString key() const override { return QStringLiteral("chainwave-svg"); }
    bool isNull() override { return !renderer(Qt::black).isValid(); }

private:
    // The picture at exactly `pixels`, with a pixel ratio of 1.
    QPixmap render(const QSize& pixels, QIcon::Mode mode)
    {
        if (pixels.isEmpty())
            return {};
        const QColor text = QGuiApplication::palette().color(QPalette::ButtonText);
        const QString key = QStringLiteral("chainwave-picture:%1:%2x%3:%4:%5")
                                .arg(m_path)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(int(mode))
                                .arg(text.name());
        QPixmap result;
        if (QPixmapCache::find(key, &result))
            return result;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            renderer(text).render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        if (mode == QIcon::Disabled)
            image = disabled(image);
        result = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, result);
        return result;
    }

    // The picture with its "currentColor" parts in `text`.
    QSvgRenderer& renderer(const QColor& text)
    {
        if (!m_loaded) {
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly))
                m_svg = file.readAll();
            m_loaded = true;
        }
        const bool tinted = m_svg.contains("currentColor");
        if (!m_renderer || (tinted && text != m_tint)) {
            QByteArray svg = m_svg;
            if (tinted)
                svg.replace("currentColor", text.name().toLatin1());
            m_renderer = std::make_unique<QSvgRenderer>(svg);
            m_tint = text;
        }
        return *m_renderer;
    }

    // Grey and faded, as disabled pictures look beside disabled text.
    static QImage disabled(const QImage& image)
    {
        QImage grey = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const int level = qGray(line[x]);
                line[x] = qRgba(level, level, level, qAlpha(line[x]) * 2 / 5);
            }
        }
        return grey;
    }

    QString m_path;
    bool m_loaded = false;
    QByteArray m_svg;
    QColor m_tint;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

namespace Pictures {

QString path(const QString& name)
{
    return QLatin1String(":/icons/") + name + QLatin1String(".svg");
}

QIcon icon(const QString& name)
{
    return QIcon(new SvgPictureEngine(path(name)));
}

} // namespace Pictures
