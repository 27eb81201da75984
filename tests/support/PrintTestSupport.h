#pragma once

// Shared by the printing tests: scripted print dialogs, PDF printers in a temporary folder,
// and poppler's tools to count and rasterise the pages that were printed.

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "framework/Printing.h"

namespace printtest {

// Scripted answers of the two dialogs; `choose` plays the user's choices in the dialog.
class FakeDialogs final : public PrintDialogs {
public:
    bool accept = true;
    std::function<void(QPrinter&)> choose;
    int printDialogs = 0;
    int setupDialogs = 0;

    bool ExecPrintDialog(QPrinter& printer, QWidget*) override {
        ++printDialogs;
        if (choose)
            choose(printer);
        return accept;
    }
    bool ExecPrintSetupDialog(QPrinter& printer, QWidget*) override {
        ++setupDialogs;
        if (choose)
            choose(printer);
        return accept;
    }
};

inline std::unique_ptr<QPrinter> PdfPrinter(const QString& path) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    // An empty name would hand the output back to a system printer, where there is one.
    if (!path.isEmpty())
        printer->setOutputFileName(path);
    return printer;
}

inline QString Tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning("%s not found; scripts/setup.sh installs poppler-utils", name);
    return path;
}

inline int PdfPageCount(const QString& pdf) {
    QProcess info;
    info.start(Tool("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000) || info.exitCode() != 0)
        return -1;
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

constexpr int kRasterDpi = 100;

// Page 1 as a grey image at kRasterDpi, the whole sheet.
inline QImage Rasterise(const QString& pdf, const QString& dir) {
    const QString stem = dir + QStringLiteral("/page");
    QProcess ppm;
    ppm.start(Tool("pdftoppm"),
              {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(kRasterDpi),
               QStringLiteral("-singlefile"), pdf, stem});
    if (!ppm.waitForFinished(30000) || ppm.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".pgm"));
}

// The smallest rectangle holding every pixel that is not white.
inline std::optional<QRect> InkBox(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 224) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where the fitted square must lie on the sheet, in raster pixels: 90 % of the shorter side of
// the printable area, centred in it. Worked out from the page layout, not from the printer's
// device metrics that the code under test uses.
inline QRectF ExpectedSquare(const QPageLayout& layout) {
    const QRectF area = layout.paintRect(QPageLayout::Point); // on the sheet
    const double side = 0.9 * std::min(area.width(), area.height());
    const QRectF square(area.left() + (area.width() - side) / 2,
                        area.top() + (area.height() - side) / 2, side, side);
    const double scale = kRasterDpi / 72.0;
    return QRectF(square.topLeft() * scale, square.size() * scale);
}

// The page's ink lies where the square must, within two raster pixels (dots, line width and
// rounding).
inline void VerifyInkIsSquare(const QImage& page, const QRectF& want) {
    const std::optional<QRect> ink = InkBox(page);
    QVERIFY(ink.has_value());
    const QString detail = QStringLiteral("ink %1,%2 %3x%4, expected %5,%6 %7x%8")
                               .arg(ink->x())
                               .arg(ink->y())
                               .arg(ink->width())
                               .arg(ink->height())
                               .arg(want.x())
                               .arg(want.y())
                               .arg(want.width())
                               .arg(want.height());
    const double tolerance = 2.0;
    QVERIFY2(std::abs(ink->left() - want.left()) <= tolerance, qPrintable(detail));
    QVERIFY2(std::abs(ink->top() - want.top()) <= tolerance, qPrintable(detail));
    QVERIFY2(std::abs(ink->right() + 1 - want.right()) <= tolerance, qPrintable(detail));
    QVERIFY2(std::abs(ink->bottom() + 1 - want.bottom()) <= tolerance, qPrintable(detail));
}

} // namespace printtest
