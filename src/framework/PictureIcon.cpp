/*
 * Serves an icon at the requested pixel size from a few small drawn pictures. PictureIcon converts
 * them to ARGB32 and gives them to an icon engine, which QIcon then asks for pixmaps and sizes.
 * The engine gets both from PictureAt, which picks a picture and a whole factor and leaves the
 * repeating of pixels to EnlargedPicture.
 */
#include "framework/PictureIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace {

class PictureIconEngine final : public QIconEngine {
public:
    explicit PictureIconEngine(QList<QImage> pictures) : m_pictures(std::move(pictures)) {}

    // Qt asks for the size in device pixels and sets the ratio on the result itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap normal = QPixmap::fromImage(PictureAt(m_pictures, size));
        if (mode == QIcon::Normal)
            return normal;
        // Greyed and selected as the style makes them of any picture.
        return QIcon(normal).pixmap(normal.size(), 1.0, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // A rect of 20x20 at ratio 1.5 asks for 30x30 device pixels. Setting the ratio on the
        // result makes it cover 20x20 again, so nothing is rescaled on drawing.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap device = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        device.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, device);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return PictureAt(m_pictures, size).size();
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const QImage& picture : m_pictures)
            sizes.append(picture.size());
        return sizes;
    }
    QIconEngine* clone() const override { return new PictureIconEngine(m_pictures); }
    QString key() const override { return QStringLiteral("PictureIconEngine"); }

private:
    QList<QImage> m_pictures;
};

} // namespace

QIcon PictureIcon(const QList<QImage>& pictures) {
    QList<QImage> argb;
    for (const QImage& picture : pictures)
        argb.append(picture.convertToFormat(QImage::Format_ARGB32));
    // QIcon takes ownership of the engine.
    return QIcon(new PictureIconEngine(std::move(argb)));
}

QImage PictureAt(const QList<QImage>& pictures, QSize size) {
    const QImage* best = nullptr;
    int bestRatio = 0;
    for (const QImage& picture : pictures) {
        // Whole division, so a ratio of 0 means the picture is larger than the size. A picture of
        // zero width or height must not be in the list.
        const int ratio =
            std::min(size.width() / picture.width(), size.height() / picture.height());
        // The widest result wins: for 32 pixels, a 16 wide picture taken twice (32) beats a 24
        // wide one taken once. On a tie the earlier picture stays.
        if (ratio >= 1 && (!best || picture.width() * ratio > best->width() * bestRatio)) {
            best = &picture;
            bestRatio = ratio;
        }
    }
    if (!best) {
        // The list must not be empty, since the found element is dereferenced.
        const QImage& smallest = *std::ranges::min_element(
            pictures, {}, [](const QImage& picture) { return picture.width(); });
        return smallest.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QImage enlarged = EnlargedPicture(*best, bestRatio);
    if (enlarged.size() == size)
        return enlarged;
    return enlarged.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage EnlargedPicture(const QImage& picture, int ratio) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    if (ratio <= 1 || source.isNull())
        return source;
    QImage result(source.size() * ratio, QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        // Both images are ARGB32, so a row can be read as QRgb values. At ratio 3, result rows 0
        // to 2 all read source row 0.
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y / ratio));
        auto* to = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            to[x] = from[x / ratio];
    }
    return result;
}
