/*
 * Checks the about box against a layout given in dialog units, the unit derived from the font the
 * box really has, so expected pixels follow the installed font. Most tests build a box and inspect
 * it without showing it. The tests of closing and centring run it modally: a callback queued
 * before the modal loop starts acts on the box once it is exposed and ends it, and the result or
 * the recorded rectangles are checked after the loop returns.
 */
#include "app/AboutDlg.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

// Dialog units of the box's own font: the whole-pixel average width of the Latin letters over
// 4 across, the font's height over 8 down.
struct Units {
    double x = 0, y = 0;
    explicit Units(const QFont& font) {
        const QFontMetrics metrics(font);
        const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s;
        // An alphabet 364 pixels wide gives 364 / 52 = 7, so x is 7 / 4 = 1.75. The average is
        // rounded before the division by 4, so x moves in steps of a quarter pixel.
        x = double(std::lround(metrics.horizontalAdvance(letters) / 52.0)) / 4.0;
        y = metrics.height() / 8.0;
    }
    // Rounds every number on its own; the right edge is not converted as an edge. With x = 1.75
    // and y = 2, the units (40, 10, 119, 8) become left 70, top 20, width 208 (from 208.25) and
    // height 16.
    QRect Rect(int left, int top, int width, int height) const {
        return QRect(int(std::lround(left * x)), int(std::lround(top * y)),
                     int(std::lround(width * x)), int(std::lround(height * y)));
    }
};

class AboutDlgTest final : public QObject {
    Q_OBJECT

private slots:
    void captionAndTexts();
    void fontIsSongTiOrAChineseFallback();
    void layoutInDialogUnits_data();
    void layoutInDialogUnits();
    void textsFitTheirControls();
    void fixedSizeAndNoHelpButton();
    void okIsTheDefaultButton();
    void keysAndCloseBoxEndIt_data();
    void keysAndCloseBoxEndIt();
    void centredOverTheParentEachTime();
    void centredOnTheScreenWithoutParent();

private:
    // Gaps between the box and the rectangle it is centred in, left minus right and top
    // minus bottom; each within a pixel of zero when centred.
    static QPoint Imbalance(const QRect& box, const QRect& over) {
        // QRect's right() and bottom() name the last pixel inside, but both rectangles use them,
        // so that offset cancels. A box 201 wide in an area 500 wide leaves 299 pixels: split 149
        // and 150, this gives -1, which is why callers accept a difference of one.
        return {(box.left() - over.left()) - (over.right() - box.right()),
                (box.top() - over.top()) - (over.bottom() - box.bottom())};
    }
    // Runs DoModal and, once the box shows, calls act on it.
    static int RunModal(CAboutDlg& dlg, const std::function<void(CAboutDlg&)>& act);
};

int AboutDlgTest::RunModal(CAboutDlg& dlg, const std::function<void(CAboutDlg&)>& act) {
    // Queued before DoModal blocks, so it fires from the event loop that DoModal runs. With dlg as
    // the context object, the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        if (!QTest::qWaitForWindowExposed(&dlg)) {
            dlg.done(-1);
            return;
        }
        act(dlg);
        if (dlg.isVisible()) // the action failed to close it: fail rather than hang
            dlg.done(-1);
    });
    return dlg.DoModal();
}

void AboutDlgTest::captionAndTexts() {
    CAboutDlg dlg;
    QCOMPARE(dlg.windowTitle(), u"关于 Grafolio"_s);
    const auto* pVersion = dlg.findChild<QLabel*>(u"version"_s);
    const auto* pCopyright = dlg.findChild<QLabel*>(u"copyright"_s);
    // QVERIFY returns from the test on failure, so the pointers are not followed when a label is
    // missing.
    QVERIFY(pVersion && pCopyright);
    QCOMPARE(pVersion->text(), u"Grafolio 1.0 版"_s);
    QCOMPARE(pVersion->textFormat(), Qt::PlainText); // "&" would show as is
    QVERIFY(pCopyright->text().startsWith(u"版权所有 (C) "_s));
    QCOMPARE(pCopyright->textFormat(), Qt::PlainText);
    const auto* pIcon = dlg.findChild<QLabel*>(u"icon"_s);
    QVERIFY(pIcon);
    QCOMPARE(pIcon->pixmap().size(), QSize(32, 32));
    QVERIFY(!pIcon->pixmap().toImage().isNull());
}

void AboutDlgTest::fontIsSongTiOrAChineseFallback() {
    CAboutDlg dlg;
    const QFont font = dlg.font();
    QCOMPARE(font.pointSize(), 9);
    // QFontInfo tells the family that was matched on this system, while QFont::family() would
    // repeat the one requested.
    const QString family = QFontInfo(font).family();
    // The same font can be listed under its Chinese or its English name, so either one counts.
    if (QFontDatabase::hasFamily(u"宋体"_s) || QFontDatabase::hasFamily(u"SimSun"_s)) {
        QVERIFY2(family == u"宋体"_s || family == u"SimSun"_s, qPrintable(family));
    } else {
        // The installed font that stands in must carry the Chinese glyphs itself.
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
                 qPrintable(family));
        const QFontMetrics metrics(font);
        for (QChar ch : u"关于版权所有确定"_s)
            QVERIFY2(metrics.inFont(ch), qPrintable(QString(ch)));
    }
    // The controls show that font, not the application's.
    for (const QWidget* pChild : dlg.findChildren<QWidget*>())
        QCOMPARE(QFontInfo(pChild->font()).family(), family);
}

void AboutDlgTest::layoutInDialogUnits_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("units");
    QTest::addRow("version") << u"version"_s << QRect(40, 10, 119, 8);
    QTest::addRow("copyright") << u"copyright"_s << QRect(40, 25, 119, 8);
    QTest::addRow("OK button") << u"ok"_s << QRect(178, 7, 50, 14);
}

// Looks the control up by object name as a plain QWidget, because the rows cover both labels and
// the button.
void AboutDlgTest::layoutInDialogUnits() {
    QFETCH(QString, name);
    QFETCH(QRect, units);
    CAboutDlg dlg;
    const Units du(dlg.font());
    // A unit of 1 needs letters averaging at least 4 pixels and a font at least 8 high; below
    // that, rounding would make the comparison say little.
    QVERIFY(du.x >= 1 && du.y >= 1);
    const auto* pControl = dlg.findChild<QWidget*>(name);
    QVERIFY(pControl);
    QCOMPARE(pControl->geometry(), du.Rect(units.x(), units.y(), units.width(), units.height()));
}

void AboutDlgTest::textsFitTheirControls() {
    CAboutDlg dlg;
    const QFontMetrics metrics(dlg.font());
    for (const QLabel* pLabel : dlg.findChildren<QLabel*>()) {
        // A label that shows a pixmap has no text to measure; the icon is checked separately
        // below.
        if (pLabel->text().isEmpty())
            continue;
        QVERIFY2(metrics.horizontalAdvance(pLabel->text()) <= pLabel->width(),
                 qPrintable(pLabel->text()));
        QVERIFY(metrics.height() <= pLabel->height());
    }
    const auto* pOk = dlg.findChild<QPushButton*>(u"ok"_s);
    // Strictly less, since the button also needs room for its frame.
    QVERIFY(metrics.horizontalAdvance(pOk->text()) < pOk->width());
    // The icon, at its own 32x32, sits where the template puts it and inside the box.
    const auto* pIcon = dlg.findChild<QLabel*>(u"icon"_s);
    // Just the position is converted from units; the size stays in pixels. With x = 1.75 and y = 2
    // the corner is at (19, 34).
    QCOMPARE(pIcon->geometry(),
             QRect(Units(dlg.font()).Rect(11, 17, 0, 0).topLeft(), QSize(32, 32)));
    QVERIFY(dlg.rect().contains(pIcon->geometry()));
}

void AboutDlgTest::fixedSizeAndNoHelpButton() {
    CAboutDlg dlg;
    // With x = 1.75 and y = 2, 235 by 55 units make 411 by 110 pixels. Equal minimum and maximum
    // sizes are what keep the user from resizing the box.
    const QSize expected = Units(dlg.font()).Rect(0, 0, 235, 55).size();
    QCOMPARE(dlg.size(), expected);
    QCOMPARE(dlg.minimumSize(), expected);
    QCOMPARE(dlg.maximumSize(), expected);
    // The box has not been run yet, so it must be modal from construction.
    QVERIFY(dlg.isModal());
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
}

void AboutDlgTest::okIsTheDefaultButton() {
    CAboutDlg dlg;
    const QList<QPushButton*> buttons = dlg.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.front()->text(), u"确定"_s);
    QVERIFY(buttons.front()->isDefault());
    QVERIFY(buttons.front()->focusPolicy() & Qt::TabFocus);
}

// Both ways to cancel expect 2, not QDialog::Rejected, which is 0; the ways to confirm expect 1.
void AboutDlgTest::keysAndCloseBoxEndIt_data() {
    QTest::addColumn<int>("how"); // 0 Enter, 1 Return on keypad, 2 Esc, 3 close box, 4 click OK
    QTest::addColumn<int>("result");
    QTest::addRow("Enter") << 0 << 1;
    QTest::addRow("keypad Enter") << 1 << 1;
    QTest::addRow("Esc") << 2 << 2;
    QTest::addRow("close box") << 3 << 2;
    QTest::addRow("click OK") << 4 << 1;
}

void AboutDlgTest::keysAndCloseBoxEndIt() {
    QFETCH(int, how);
    QFETCH(int, result);
    QWidget parent;
    parent.setGeometry(100, 100, 640, 480);
    parent.show();
    CAboutDlg dlg(&parent);
    const int got = RunModal(dlg, [how](CAboutDlg& box) {
        switch (how) {
        case 0:
            // The key goes to the box itself, not to the button, so the row does not rely on the
            // button having the focus.
            QTest::keyClick(&box, Qt::Key_Return);
            break;
        case 1:
            // Qt has two key codes here: Key_Return for the main key and Key_Enter for the one on
            // the keypad.
            QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case 2:
            QTest::keyClick(&box, Qt::Key_Escape);
            break;
        case 3:
            // close() sends the same close event that the title bar's close box causes.
            box.close();
            break;
        case 4:
            QTest::mouseClick(box.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
            break;
        }
    });
    QCOMPARE(got, result);
    QVERIFY(!dlg.isVisible());
}

void AboutDlgTest::centredOverTheParentEachTime() {
    QWidget parent;
    parent.setGeometry(120, 80, 800, 500);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    CAboutDlg dlg(&parent);
    // One box is run three times while the parent moves and changes size, so a position worked out
    // once and kept would fail. The odd size 641 by 433 changes the parity of the gaps, which
    // brings in the one-pixel remainder.
    for (QRect place :
         {QRect(120, 80, 800, 500), QRect(300, 200, 641, 433), QRect(40, 30, 500, 300)}) {
        parent.setGeometry(place);
        QRect box, over;
        RunModal(dlg, [&](CAboutDlg& shown) {
            // Both rectangles include the window frames and are read while the box is still up;
            // accept() then ends the modal loop so that RunModal returns.
            box = shown.frameGeometry();
            over = parent.frameGeometry();
            shown.accept();
        });
        const QPoint imbalance = Imbalance(box, over);
        QVERIFY2(std::abs(imbalance.x()) <= 1 && std::abs(imbalance.y()) <= 1,
                 qPrintable(QStringLiteral("off by %1,%2").arg(imbalance.x()).arg(imbalance.y())));
    }
}

void AboutDlgTest::centredOnTheScreenWithoutParent() {
    CAboutDlg dlg;
    QRect box, area;
    RunModal(dlg, [&](CAboutDlg& shown) {
        box = shown.frameGeometry();
        // The available area leaves out space reserved for panels or a task bar, so centring in
        // the full screen can fail here.
        area = shown.screen()->availableGeometry();
        shown.accept();
    });
    QVERIFY(area.contains(box));
    const QPoint imbalance = Imbalance(box, area);
    QVERIFY2(std::abs(imbalance.x()) <= 1 && std::abs(imbalance.y()) <= 1,
             qPrintable(QStringLiteral("off by %1,%2").arg(imbalance.x()).arg(imbalance.y())));
}

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
