// The frame setting its bars and keys aside (FrameWindow::SuspendGuard) and a widget standing
// in for the view: whatever the guards did, alone, nested or combined, the frame ends exactly
// as it was before the first one.
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <map>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "framework/View.h"
#include "res/ResourceIds.h"

using namespace res;
using Guard = FrameWindow::SuspendGuard;
using GuardList = QList<unsigned>;

namespace {

// What the guards may change: each bar's hidden and enabled flags, each action's keys.
struct FrameState {
    QList<bool> hidden;
    QList<bool> enabled;
    // Keyed by pointer, so two snapshots are equal only when the frame still has the very same
    // action objects with the same keys in the same order.
    std::map<QAction*, QList<QKeySequence>> keys;

    // Compares member by member. The lists hold no bar names, so Bars() has to give the bars in
    // the same order for both snapshots.
    bool operator==(const FrameState&) const = default;
};

FrameState StateOf(QMainWindow* frame) {
    FrameState s;
    for (QWidget* bar : Bars(frame)) {
        // The bar's own flag; isVisible() would also depend on whether the frame itself is shown.
        s.hidden.append(bar->isHidden());
        s.enabled.append(bar->isEnabled());
    }
    for (QAction* action : frame->actions())
        s.keys[action] = action->shortcuts();
    return s;
}

} // namespace

class FrameSuspendTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void guardsRestoreThePreviousState_data();
    void guardsRestoreThePreviousState();
    void guardOutlivesABar();
    void widgetStandsInForTheView();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    // Declared before m_app, so that the application is destroyed first and its open file's folder
    // after it, the order cleanup() keeps too.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void FrameSuspendTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("tri.layout", kTriangle);
    m_app = StartApp({"tri.layout"});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
}

void FrameSuspendTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void FrameSuspendTest::guardsRestoreThePreviousState_data() {
    QTest::addColumn<GuardList>("guards"); // started in this order, ended in reverse
    QTest::addColumn<bool>("toolbarHidden");
    QTest::addColumn<bool>("toolbarDisabled");
    QTest::addColumn<bool>("statusBarHidden");
    QTest::addColumn<bool>("openKeyGone"); // Ctrl+O taken away before the first guard

    // One number may carry several flags, joined by |; several numbers in a list mean several
    // guards alive at the same time.
    const unsigned hide = Guard::HideBars, disable = Guard::DisableBars, keys = Guard::RestKeys;
    QTest::newRow("hide") << GuardList{hide} << false << false << false << false;
    QTest::newRow("disable") << GuardList{disable} << false << false << false << false;
    QTest::newRow("keys") << GuardList{keys} << false << false << false << false;
    QTest::newRow("all at once") << GuardList{hide | disable | keys} << false << false << false
                                 << false;
    QTest::newRow("preview, toolbar hidden before")
        << GuardList{hide | keys} << true << false << false << false;
    QTest::newRow("read, toolbar greyed before")
        << GuardList{disable} << false << true << false << false;
    QTest::newRow("preview, status bar hidden, a key gone before")
        << GuardList{hide | keys} << false << false << true << true;
    // The inner guard starts with the bars hidden and the keys gone already. The final comparison
    // fails if that state, and not the one before the outer guard, is what remains.
    QTest::newRow("nested previews")
        << GuardList{hide | keys, hide | keys} << false << false << false << false;
    QTest::newRow("read inside a preview")
        << GuardList{hide | keys, disable} << true << false << false << true;
    QTest::newRow("preview inside a read")
        << GuardList{disable, hide | keys} << false << true << true << false;
    QTest::newRow("three deep") << GuardList{keys, disable, hide} << true << true << true << true;
}

void FrameSuspendTest::guardsRestoreThePreviousState() {
    QFETCH(GuardList, guards);
    QFETCH(bool, toolbarHidden);
    QFETCH(bool, toolbarDisabled);
    QFETCH(bool, statusBarHidden);
    QFETCH(bool, openKeyGone);

    const QList<QWidget*> bars = Bars(frame());
    QCOMPARE(bars.size(), 3);
    // Index 1 is the toolbar and index 2 the status bar; the greying check below relies on this
    // order as well.
    bars[1]->setHidden(toolbarHidden);
    bars[1]->setEnabled(!toolbarDisabled);
    bars[2]->setHidden(statusBarHidden);
    QAction* open = frame()->GetAction(ID_FILE_OPEN);
    // Without a key to begin with, the rows that take it away would prove nothing.
    QVERIFY(!open->shortcuts().isEmpty());
    if (openKeyGone)
        open->setShortcuts({});
    // Taken after the row's own changes, so a toolbar hidden beforehand counts as the state to
    // come back to.
    const FrameState before = StateOf(frame());

    unsigned all = 0;
    {
        // A vector does not promise the order in which it destroys its elements, so the guards are
        // popped one by one below. The pointers keep each guard at a fixed address while the
        // vector grows.
        std::vector<std::unique_ptr<Guard>> started;
        for (unsigned what : guards) {
            started.push_back(std::make_unique<Guard>(*frame(), what));
            all |= what;
        }
        // While they last, every bar and key is set aside as the guards together say.
        for (int i = 0; i < bars.size(); ++i) {
            // The effects add up. For {disable, hide | keys} all three bits are set: bars 0 and 1
            // are hidden and greyed, bar 2 is hidden but keeps its enabled flag.
            const bool hides = all & Guard::HideBars;
            const bool greys = (all & Guard::DisableBars) && i < 2; // not the status bar
            QCOMPARE(bars[i]->isHidden(), hides || before.hidden[i]);
            QCOMPARE(bars[i]->isEnabled(), !greys && before.enabled[i]);
        }
        for (QAction* action : frame()->actions()) {
            if (all & Guard::RestKeys)
                QVERIFY(action->shortcuts().isEmpty());
            else
                QCOMPARE(action->shortcuts(), before.keys.at(action));
        }
        while (!started.empty())
            started.pop_back(); // the reverse order of their start
    }
    QVERIFY(StateOf(frame()) == before);
    QCOMPARE(open->shortcuts().isEmpty(), openKeyGone);
}

void FrameSuspendTest::guardOutlivesABar() {
    auto* extra = new QToolBar(frame());
    frame()->addToolBar(extra);
    // Shown before the guard starts, so that the hidden state seen in the block is the guard's
    // doing.
    extra->show();
    const QList<QWidget*> before = Bars(frame());
    QCOMPARE(before.size(), 4);
    {
        // The guard ends at the closing brace, after the deletion below, so its restoring must
        // cope with a bar that no longer exists.
        Guard guard(*frame(), Guard::HideBars | Guard::DisableBars);
        QVERIFY(extra->isHidden());
        delete extra; // gone meanwhile: the others still come back
    }
    const QList<QWidget*> after = Bars(frame());
    QCOMPARE(after.size(), 3);
    for (QWidget* bar : after) {
        QVERIFY(!bar->isHidden());
        QVERIFY(bar->isEnabled());
    }
}

void FrameSuspendTest::widgetStandsInForTheView() {
    View* view = frame()->GetActiveView();
    QVERIFY(view);
    QCOMPARE(frame()->centralWidget(), view);
    // ShowView() returns the widget it took out of the view's place, or null when there was none.
    QCOMPARE(frame()->ShowView(), nullptr); // the view has its place already

    auto* standIn = new QLabel(QStringLiteral("stand-in"));
    // QMainWindow deletes a central widget that setCentralWidget() replaces. The view has to be
    // kept from that, since its pointer is used again below.
    frame()->ShowInPlaceOfView(standIn);
    QCOMPARE(frame()->centralWidget(), standIn);
    QCOMPARE(standIn->parentWidget(), frame());
    QVERIFY(standIn->isVisible());
    QVERIFY(!view->isVisible());
    QCOMPARE(view->GetParentFrame(), frame()); // still the frame's, hidden

    QCOMPARE(frame()->ShowView(), standIn);
    QCOMPARE(frame()->centralWidget(), view);
    QVERIFY(view->isVisible());
    QVERIFY(standIn->isHidden());
    QCOMPARE(standIn->parentWidget(), frame());
    delete standIn;
    QCOMPARE(frame()->GetActiveView(), view);
}

QTEST_MAIN(FrameSuspendTest)
#include "FrameSuspendTest.moc"
