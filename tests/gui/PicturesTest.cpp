#include "res/Pictures.h"

#include <QSet>
#include <QtTest>

// The pictures' 16-colour palette; light grey is the background the toolbar makes see-through.
static const QSet<QRgb> kClassicColours = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
static constexpr QRgb kFace = 0xffc0c0c0;

class PicturesTest final : public QObject {
    Q_OBJECT

private slots:
    void stripIsSixteenColoursOfTheRightSize();
    void stripCellsAreDrawnAndDistinct();
    void stripBackgroundIsTheFaceColour();
    void iconsHaveBothSizes_data();
    void iconsHaveBothSizes();
    void applicationAndDocumentIconsDiffer();
};

void PicturesTest::stripIsSixteenColoursOfTheRightSize() {
    const QImage strip = res::ToolbarBitmap();
    QCOMPARE(strip.size(), QSize(128, 15));
    QCOMPARE(strip.format(), QImage::Format_Indexed8);
    QCOMPARE(strip.colorCount(), 16);
    const QList<QRgb> table = strip.colorTable();
    QCOMPARE(QSet<QRgb>(table.begin(), table.end()), kClassicColours);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            QVERIFY(strip.pixelIndex(x, y) < 16);
}

void PicturesTest::stripCellsAreDrawnAndDistinct() {
    const QImage strip = res::ToolbarBitmap();
    QList<QImage> cells;
    for (int i = 0; i < 8; ++i) {
        const QImage cell = strip.copy(i * 16, 0, 16, 15);
        int drawn = 0;
        QSet<QRgb> colours;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x)
                if (cell.pixel(x, y) != kFace) {
                    ++drawn;
                    colours.insert(cell.pixel(x, y));
                }
        // A picture, not a speck: a fair share of the cell and at least two colours.
        QVERIFY2(drawn >= 30,
                 qPrintable(QStringLiteral("cell %1 has %2 pixels").arg(i).arg(drawn)));
        QVERIFY2(colours.size() >= 2, qPrintable(QStringLiteral("cell %1 is one colour").arg(i)));
        for (int j = 0; j < cells.size(); ++j)
            QVERIFY2(cells[j] != cell, qPrintable(QStringLiteral("cells %1 and %2").arg(j).arg(i)));
        cells.append(cell);
    }
}

void PicturesTest::stripBackgroundIsTheFaceColour() {
    // Every cell's corners lie outside its picture, so a toolbar can mask them away.
    const QImage strip = res::ToolbarBitmap();
    int face = 0;
    for (int i = 0; i < 8; ++i)
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 14), QPoint(15, 14)})
            face += strip.pixel(corner + QPoint(i * 16, 0)) == kFace;
    QVERIFY2(face >= 24, qPrintable(QString::number(face)));
    QCOMPARE(strip.pixel(0, 0), kFace);
}

void PicturesTest::iconsHaveBothSizes_data() {
    QTest::addColumn<QIcon>("icon");
    QTest::addRow("application, 128") << res::AppIcon();
    QTest::addRow("document, 129") << res::DocIcon();
}

void PicturesTest::iconsHaveBothSizes() {
    QFETCH(QIcon, icon);
    const QList<QSize> sizes = icon.availableSizes();
    QCOMPARE(sizes.size(), 2);
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
    for (int side : {32, 16}) {
        const QImage image =
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        // Opaque pixels use only the 16 colours; the rest is fully transparent, and a fair
        // part of the square is drawn.
        int opaque = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                QCOMPARE(qAlpha(pixel), 255);
                QVERIFY2(kClassicColours.contains(pixel), qPrintable(QString::number(pixel, 16)));
                ++opaque;
            }
        QVERIFY2(opaque >= side * side / 8, qPrintable(QString::number(opaque)));
        QVERIFY(opaque < side * side);
    }
}

void PicturesTest::applicationAndDocumentIconsDiffer() {
    for (int side : {32, 16})
        QVERIFY(res::AppIcon().pixmap(side, side).toImage() !=
                res::DocIcon().pixmap(side, side).toImage());
}

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
