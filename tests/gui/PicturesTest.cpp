/*
 * Reads the toolbar strip and the application and document icons back pixel by pixel and holds
 * them to fixed sizes, colours and scaling. Qt Test runs the private slots in turn, and one with a
 * _data partner runs once per row, its QFETCH names matching the columns. The tests share no
 * state: each asks res for its pictures anew. EnlargedPicture is first checked against plain pixel
 * arithmetic and then serves as the yardstick for scaled icons and installed sizes, so when
 * several tests fail, look at enlargedRepeatsEveryPixel first.
 */
#include "res/Pictures.h"
#include "framework/PictureIcon.h"

#include <QSet>
#include <QtTest>

// The pictures' 16-colour palette; light grey is the background the toolbar makes see-through.
static const QSet<QRgb> kPaletteColours = {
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
    void enlargedRepeatsEveryPixel();
    void iconsRepeatPixelsAtIntegerRatios_data();
    void iconsRepeatPixelsAtIntegerRatios();
    void greyedIconsKeepTheirSize();
    void installedIconSizes_data();
    void installedIconSizes();
};

void PicturesTest::stripIsSixteenColoursOfTheRightSize() {
    const QImage strip = res::ToolbarBitmap();
    QCOMPARE(strip.size(), QSize(128, 15));
    QCOMPARE(strip.format(), QImage::Format_Indexed8);
    QCOMPARE(strip.colorCount(), 16);
    const QList<QRgb> table = strip.colorTable();
    // Sets leave the order of the table open, but 16 entries matching 16 different colours also
    // means that none occurs twice.
    QCOMPARE(QSet<QRgb>(table.begin(), table.end()), kPaletteColours);
    // Indexed8 has room for indices up to 255, so a pixel could point past the 16 table entries
    // without the checks above noticing.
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
        // The background is left out of the set, so this asks for two colours besides light grey.
        QVERIFY2(colours.size() >= 2, qPrintable(QStringLiteral("cell %1 is one colour").arg(i)));
        // Only earlier cells are compared, which covers each pair once; the cell joins the list
        // afterwards, or it would meet itself and fail.
        for (int j = 0; j < cells.size(); ++j)
            QVERIFY2(cells[j] != cell, qPrintable(QStringLiteral("cells %1 and %2").arg(j).arg(i)));
        cells.append(cell);
    }
}

void PicturesTest::stripBackgroundIsTheFaceColour() {
    // Every cell's corners lie outside its picture, so a toolbar can mask them away.
    const QImage strip = res::ToolbarBitmap();
    // Each comparison adds 0 or 1. Eight cells with four corners give at most 32, so the bound of
    // 24 leaves room for eight corners with drawing on them.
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
        // A pixmap's own format depends on the platform; ARGB32 gives plain colour values that can
        // be looked up in the palette.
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
                // A half-transparent pixel, such as a smoothed edge, fails here.
                QCOMPARE(qAlpha(pixel), 255);
                QVERIFY2(kPaletteColours.contains(pixel), qPrintable(QString::number(pixel, 16)));
                ++opaque;
            }
        // One eighth of the square: 128 of 1024 pixels at 32, and 32 of 256 at 16.
        QVERIFY2(opaque >= side * side / 8, qPrintable(QString::number(opaque)));
        QVERIFY(opaque < side * side);
    }
}

void PicturesTest::applicationAndDocumentIconsDiffer() {
    for (int side : {32, 16})
        QVERIFY(res::AppIcon().pixmap(side, side).toImage() !=
                res::DocIcon().pixmap(side, side).toImage());
}

void PicturesTest::enlargedRepeatsEveryPixel() {
    const QImage strip = res::ToolbarBitmap();
    const QImage big = EnlargedPicture(strip, 3);
    QCOMPARE(big.size(), QSize(128 * 3, 15 * 3));
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            QCOMPARE(big.pixel(x, y), strip.pixel(x / 3, y / 3));
    // Images of different formats never compare equal, so the result must be ARGB32 even when
    // nothing is enlarged.
    QCOMPARE(EnlargedPicture(strip, 1), strip.convertToFormat(QImage::Format_ARGB32));
}

void PicturesTest::iconsRepeatPixelsAtIntegerRatios_data() {
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<int>("side"); // logical
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("drawn"); // the drawn picture that is repeated
    for (auto [name, icon] :
         {std::pair{"application", res::AppIcon()}, {"document", res::DocIcon()}}) {
        QTest::addRow("%s 32 at 2", name) << icon << 32 << 2.0 << 32;
        // 48 device pixels are no multiple of 32, so the 16 px picture is repeated three times.
        QTest::addRow("%s 16 at 3", name) << icon << 16 << 3.0 << 16;
        QTest::addRow("%s 32 at 3", name) << icon << 32 << 3.0 << 32;
        // At 2 a 16 px icon takes the 32 px picture: more detail, and still one to one.
        QTest::addRow("%s 16 at 2", name) << icon << 16 << 2.0 << 32;
    }
}

void PicturesTest::iconsRepeatPixelsAtIntegerRatios() {
    QFETCH(QIcon, icon);
    QFETCH(int, side);
    QFETCH(qreal, ratio);
    QFETCH(int, drawn);
    const QPixmap pixmap = icon.pixmap(QSize(side, side), ratio);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixmap.size(), QSize(side, side) * ratio);
    const QImage picture = icon.pixmap(QSize(drawn, drawn), 1.0).toImage();
    // Device pixels per drawn pixel: 16 at ratio 3 gives 48 / 16 = 3, while 16 at ratio 2 gives 32
    // / 32 = 1.
    const int factor = pixmap.width() / drawn;
    QImage got = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    got.setDevicePixelRatio(1.0);
    QCOMPARE(got, EnlargedPicture(picture, factor));
    // An icon of plain pixmaps reports no more than its largest picture; here 96 by 96 has to come
    // back in full although 32 is the largest drawn.
    QCOMPARE(icon.actualSize(QSize(side, side) * ratio), QSize(side, side) * ratio);
}

void PicturesTest::greyedIconsKeepTheirSize() {
    for (const QIcon& icon : {res::AppIcon(), res::DocIcon()})
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap normal = icon.pixmap(QSize(32, 32), ratio);
            const QPixmap greyed = icon.pixmap(QSize(32, 32), ratio, QIcon::Disabled);
            QCOMPARE(greyed.size(), normal.size());
            QCOMPARE(greyed.devicePixelRatio(), ratio);
            QVERIFY(greyed.toImage() != normal.toImage());
        }
}

// Each side is a whole multiple of its picture, since the test divides them as integers: 48 is 3
// times 16, and 256 is 8 times 32. A new row has to keep to that, or the division truncates and
// the sizes no longer match.
void PicturesTest::installedIconSizes_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("drawn");
    QTest::addRow("16") << 16 << 16;
    QTest::addRow("32") << 32 << 32;
    QTest::addRow("48") << 48 << 16;
    QTest::addRow("64") << 64 << 32;
    QTest::addRow("128") << 128 << 32;
    QTest::addRow("256") << 256 << 32;
}

void PicturesTest::installedIconSizes() {
    QFETCH(int, side);
    QFETCH(int, drawn);
    const QImage image = res::AppIconImage(side);
    QCOMPARE(image.size(), QSize(side, side));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    const QImage picture = res::AppIcon().pixmap(QSize(drawn, drawn), 1.0).toImage();
    QCOMPARE(image, EnlargedPicture(picture, side / drawn));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // the corners stay see-through
}

// QPixmap needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
