/*
 * Checks how a typed vertex number is read and what the dialog does with good, refused and
 * cancelled input. The table rows go straight to CFindVertexDlg::ParseNumber without a window,
 * while the two dialog tests run DoModal() and steer it from a zero-delay timer. That timer has to
 * be queued first, because DoModal() returns once the dialog has closed. Numbers are typed from 1
 * and handed on as indices from 0, with -1 standing for no vertex.
 */
#include "app/FindVertexDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

class FindVertexDlgTest final : public QObject {
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void refusedInputKeepsTheDialogOpen_data();
    void refusedInputKeepsTheDialogOpen();
    void cancelChoosesNothing();
};

namespace {
// Here %1 is the vertex count; in the next string %1 is the rejected text and %2 the count, so the
// arg() calls there must keep that order.
const QString kRefusedEmpty = u"请输入顶点编号：1 到 %1 之间的整数。"_s;
const QString kRefused = u"“%1”不是有效的顶点编号：请输入 1 到 %2 之间的整数。"_s;
} // namespace

void FindVertexDlgTest::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("vertex"); // 0-based; -1 refused
    QTest::addColumn<QString>("error");
    QTest::newRow("first") << "1" << 10 << 0 << "";
    QTest::newRow("last") << "10" << 10 << 9 << "";
    QTest::newRow("middle") << "48213" << 100000 << 48212 << "";
    QTest::newRow("blanks around") << "  7\t" << 10 << 6 << "";
    QTest::newRow("leading zeros") << "007" << 10 << 6 << "";
    QTest::newRow("full-width digits") << u"１２"_s << 20 << 11 << "";
    // 2147483647 is the largest int32_t: the number still fits, and its index is one less.
    QTest::newRow("the largest count") << "2147483647" << 2147483647 << 2147483646 << "";
    QTest::newRow("one vertex") << "1" << 1 << 0 << "";
    QTest::newRow("zero") << "0" << 10 << -1 << kRefused.arg("0").arg(10);
    QTest::newRow("n + 1") << "11" << 10 << -1 << kRefused.arg("11").arg(10);
    QTest::newRow("negative") << "-3" << 10 << -1 << kRefused.arg("-3").arg(10);
    QTest::newRow("plus sign") << "+3" << 10 << -1 << kRefused.arg("+3").arg(10);
    QTest::newRow("letters") << "abc" << 10 << -1 << kRefused.arg("abc").arg(10);
    QTest::newRow("digits and letters") << "12a" << 100 << -1 << kRefused.arg("12a").arg(100);
    QTest::newRow("a point") << "2.0" << 10 << -1 << kRefused.arg("2.0").arg(10);
    QTest::newRow("inner blank") << "1 2" << 100 << -1 << kRefused.arg("1 2").arg(100);
    QTest::newRow("empty") << "" << 10 << -1 << kRefusedEmpty.arg(10);
    QTest::newRow("blanks only") << "   " << 10 << -1 << kRefusedEmpty.arg(10);
    QTest::newRow("beyond 32 bits")
        << "4294967297" << 2147483647 << -1 << kRefused.arg("4294967297").arg(2147483647);
    QTest::newRow("beyond 64 bits")
        << "99999999999999999999999" << 10 << -1 << kRefused.arg("99999999999999999999999").arg(10);
    // Cut to 32 bits, 4294967297 becomes 1, which lies within 1 to 10 and would be taken for
    // vertex 0.
    QTest::newRow("2^32 + 1 would wrap to 1")
        << "4294967297" << 10 << -1 << kRefused.arg("4294967297").arg(10);
}

void FindVertexDlgTest::numbers() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, vertex);
    QFETCH(QString, error);
    // A marker that shows whether the parser wrote a message: it must survive a valid number and
    // be replaced for a refused one.
    QString why = u"untouched"_s;
    const std::optional<int32_t> got = CFindVertexDlg::ParseNumber(text, count, &why);
    // No valid index is negative, so -1 can stand for an empty result without a clash.
    QCOMPARE(got.value_or(-1), vertex);
    QCOMPARE(why, vertex >= 0 ? u"untouched"_s : error);
}

void FindVertexDlgTest::refusedInputKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("zero") << "0" << kRefused.arg("0").arg(5);
    QTest::newRow("n + 1") << "6" << kRefused.arg("6").arg(5);
    QTest::newRow("letters") << "x" << kRefused.arg("x").arg(5);
    QTest::newRow("empty") << "" << kRefusedEmpty.arg(5);
}

void FindVertexDlgTest::refusedInputKeepsTheDialogOpen() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    CFindVertexDlg dialog(5);
    int result = -1;
    // Runs inside DoModal()'s event loop. The dialog is the context object, so the call is dropped
    // should the dialog be destroyed first.
    QTimer::singleShot(0, &dialog, [&] {
        auto* field = dialog.findChild<QLineEdit*>(u"number"_s);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // Still open, saying why, with the text selected for typing over.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ErrorText(), error);
        QVERIFY(dialog.findChild<QLabel*>(u"error"_s)->isVisible());
        QCOMPARE(field->selectedText(), text);
        QCOMPARE(dialog.Vertex(), -1);
        // A valid number then closes it.
        field->clear();
        QTest::keyClicks(field, u"5"_s);
        dialog.findChild<QPushButton*>(u"ok"_s)->click();
    });
    result = dialog.DoModal();
    QCOMPARE(result, 1);
    // 5 was typed and is the last of 5 vertices, hence index 4.
    QCOMPARE(dialog.Vertex(), 4);
}

void FindVertexDlgTest::cancelChoosesNothing() {
    CFindVertexDlg dialog(5);
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"number"_s), u"3"_s);
        dialog.findChild<QPushButton*>(u"cancel"_s)->click();
    });
    QCOMPARE(dialog.DoModal(), 2);
    // 3 is a valid number among 5, so -1 here comes from the cancelling and not from a refusal.
    QCOMPARE(dialog.Vertex(), -1);
}

QTEST_MAIN(FindVertexDlgTest)
#include "FindVertexDlgTest.moc"
