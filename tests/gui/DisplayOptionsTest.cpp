// The "显示" commands on the view: their effect, their check marks and the drawing after them.
#include <QPaintEvent>
#include <QTest>

#include <algorithm>

#include "GuiTestSupport.h"
#include "core/TraceSurface.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandUI.h"
#include "framework/DocTemplate.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

using namespace res;

namespace {
// The seven assigned display commands; the range of ids also has unassigned values, which are
// tested separately.
constexpr int kDisplayIds[] = {ID_VERTEX_BLACK, ID_VERTEX_RED, ID_VERTEX_BLUE, ID_EDGE_BLACK,
                               ID_EDGE_RED,     ID_EDGE_BLUE,  ID_SHOW_LABELS};
} // namespace

// QtTest calls init() and cleanup() around every test function and every data row, so each starts
// with a new application, the triangle graph and the view's initial options. Tests may therefore
// leave options changed.
class DisplayOptionsTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void unassignedIdChangesNothing();
    void checkMarksWhenTheMenuOpens();
    void uncheckedItemsShowNoBox();
    void itemsAreNeverGreyed();
    void drawingFollowsTheOptions();
    void optionsSurviveOpeningAnotherGraph();
    void viewRepaintsWholeClientOnResize();

private:
    // Asks the frame every time instead of keeping a pointer, so the answer follows whatever view
    // is active. The cast is unchecked and relies on that view being a CQuorimapView.
    CQuorimapView* view() const {
        return static_cast<CQuorimapView*>(Frame(*m_app)->GetActiveView());
    }
    // Declared before m_app, so if cleanup() has not run, the members' reverse destruction still
    // ends the application before its folder.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void DisplayOptionsTest::init() {
    m_folder = std::make_unique<TestFolder>();
    // The file has to exist before StartApp, which gets its name as a command-line argument.
    m_folder->Write("tri.layout", kTriangle);
    m_app = StartApp({"tri.layout"});
    QVERIFY(m_app->m_pMainWnd);
}

void DisplayOptionsTest::cleanup() {
    // The application goes first, while the folder holding its open document still exists.
    m_app.reset();
    m_folder.reset();
}

// Colours are numbered 0 black, 1 red and 2 blue. The "start" row sends no command and so fixes
// the initial state that the other rows build on: red vertices, blue edges, no labels.
void DisplayOptionsTest::commands_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("vertexColor");
    QTest::addColumn<int>("edgeColor");
    QTest::addColumn<bool>("labels");
    QTest::newRow("start") << QList<int>{} << 1 << 2 << false;
    QTest::newRow("vertex black") << QList<int>{ID_VERTEX_BLACK} << 0 << 2 << false;
    QTest::newRow("vertex blue") << QList<int>{ID_VERTEX_BLUE} << 2 << 2 << false;
    QTest::newRow("vertex red again")
        << QList<int>{ID_VERTEX_BLACK, ID_VERTEX_RED} << 1 << 2 << false;
    QTest::newRow("edge black") << QList<int>{ID_EDGE_BLACK} << 1 << 0 << false;
    QTest::newRow("edge red") << QList<int>{ID_EDGE_RED} << 1 << 1 << false;
    QTest::newRow("edge blue, already set") << QList<int>{ID_EDGE_BLUE} << 1 << 2 << false;
    QTest::newRow("labels on") << QList<int>{ID_SHOW_LABELS} << 1 << 2 << true;
    // The label command toggles, so two of them cancel out; the colour commands select, so
    // repeating one changes nothing.
    QTest::newRow("labels twice") << QList<int>{ID_SHOW_LABELS, ID_SHOW_LABELS} << 1 << 2 << false;
    QTest::newRow("all three") << QList<int>{ID_EDGE_RED, ID_SHOW_LABELS, ID_VERTEX_BLUE} << 2 << 1
                               << true;
}

void DisplayOptionsTest::commands() {
    QFETCH(QList<int>, ids);
    QFETCH(int, vertexColor);
    QFETCH(int, edgeColor);
    QFETCH(bool, labels);
    for (int id : ids)
        QVERIFY(Frame(*m_app)->OnCommand(id));
    QCOMPARE(view()->m_nVertexColor, vertexColor);
    QCOMPARE(view()->m_nEdgeColor, edgeColor);
    QCOMPARE(view()->m_bShowLabels, labels);

    // Exactly one colour under each submenu carries a check mark, and 标号 while numbers show.
    QMenu* display = FindMenu(Frame(*m_app), "显示");
    const QMap<int, bool> expected{{ID_VERTEX_BLACK, vertexColor == 0},
                                   {ID_VERTEX_RED, vertexColor == 1},
                                   {ID_VERTEX_BLUE, vertexColor == 2},
                                   {ID_EDGE_BLACK, edgeColor == 0},
                                   {ID_EDGE_RED, edgeColor == 1},
                                   {ID_EDGE_BLUE, edgeColor == 2},
                                   {ID_SHOW_LABELS, labels}};
    // The submenus hold the colours, and the display menu itself holds the label item. Each menu
    // is opened before its marks are read, because the marks are brought up to date on opening.
    for (QMenu* m : {FindMenu(display, "顶点"), FindMenu(display, "边"), display}) {
        OpenMenu(m);
        for (QAction* a : m->actions()) {
            // Entries that lead to a submenu are skipped. An action without an id, such as a
            // separator, reads as 0, which is not in the map, so value() expects it to be
            // unchecked.
            if (!a->menu())
                QCOMPARE(a->isChecked(), expected.value(a->data().toInt()));
        }
        CloseMenu(m);
    }
}

void DisplayOptionsTest::unassignedIdChangesNothing() {
    // ID_DISPLAY_FIRST + 3 is unassigned but inside the range: the handler takes it and changes
    // no option.
    QVERIFY(Frame(*m_app)->OnCommand(ID_DISPLAY_FIRST + 3));
    // These are the initial values, so neither colour nor the label switch has moved.
    QCOMPARE(view()->m_nVertexColor, 1);
    QCOMPARE(view()->m_nEdgeColor, 2);
    QCOMPARE(view()->m_bShowLabels, false);
}

void DisplayOptionsTest::checkMarksWhenTheMenuOpens() {
    // Set behind the menu's back: the marks follow the view when the submenu opens.
    view()->m_nVertexColor = 0;
    QMenu* vertex = FindMenu(FindMenu(Frame(*m_app), "显示"), "顶点");
    OpenMenu(vertex);
    // Red was the initial colour, so both marks must have changed although no command was sent.
    QVERIFY(Frame(*m_app)->GetAction(ID_VERTEX_BLACK)->isChecked());
    QVERIFY(!Frame(*m_app)->GetAction(ID_VERTEX_RED)->isChecked());
    CloseMenu(vertex);
}

void DisplayOptionsTest::uncheckedItemsShowNoBox() {
    // A checkable menu item is drawn with a box even while unchecked; the item that lost its
    // mark must look like the items that never had one.
    QMenu* vertex = FindMenu(FindMenu(Frame(*m_app), "显示"), "顶点");
    // Opening once puts the mark on red, the initial colour. Without this step red would never
    // have had a mark to lose when black is chosen.
    OpenMenu(vertex);
    CloseMenu(vertex);
    QVERIFY(Frame(*m_app)->OnCommand(ID_VERTEX_BLACK));
    OpenMenu(vertex);
    for (int id : {ID_VERTEX_BLACK, ID_VERTEX_RED, ID_VERTEX_BLUE}) {
        const QAction* a = Frame(*m_app)->GetAction(id);
        QCOMPARE(a->isChecked(), id == ID_VERTEX_BLACK);
        // An item is checkable just while it is checked, which keeps the empty box from being
        // drawn.
        QCOMPARE(a->isCheckable(), id == ID_VERTEX_BLACK);
    }
    CloseMenu(vertex);
}

void DisplayOptionsTest::itemsAreNeverGreyed() {
    for (int id : kDisplayIds) {
        CommandUI ui(id);
        Frame(*m_app)->Router().Update(ui);
        QVERIFY(ui.IsEnabled());
    }
    // Without a view nothing handles them: they are greyed like any unhandled command.
    m_app->GetDocTemplate()->GetDocument()->RemoveView(view());
    CommandUI ui(ID_SHOW_LABELS);
    // This router is built from the frame and the application alone, so the update has no view to
    // reach.
    CommandRouter({Frame(*m_app), m_app.get()}).Update(ui);
    QVERIFY(!ui.IsEnabled());
    // Puts the view back, so that cleanup() ends the application with its document and view joined
    // as before.
    m_app->GetDocTemplate()->GetDocument()->AddView(view());
}

void DisplayOptionsTest::drawingFollowsTheOptions() {
    // Records the drawing as lines of text on a surface of fixed size, so the expected coordinates
    // do not depend on the window.
    auto draw = [&] {
        TraceSurface surface({1000, 700});
        view()->OnDraw(surface);
        return surface.Lines();
    };
    // Gives the first line that starts with prefix, or an empty string if there is none. rfind
    // with position 0 can match only at the start of the line.
    auto first = [](const std::vector<std::string>& lines, const std::string& prefix) {
        for (const std::string& l : lines) {
            if (l.rfind(prefix, 0) == 0)
                return l;
        }
        return std::string();
    };
    std::vector<std::string> lines = draw();
    QCOMPARE(first(lines, "pen"), std::string("pen 255 0 0"));
    // The corners (184, 34) and (186, 36) put the first vertex at (185, 35); its label, once
    // shown, is expected at (187, 37), two pixels further right and down.
    QCOMPARE(first(lines, "ellipse"), std::string("ellipse 184 34 186 36"));
    QVERIFY(first(lines, "text").empty());

    Frame(*m_app)->OnCommand(ID_VERTEX_BLACK);
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    lines = draw();
    QCOMPARE(first(lines, "pen"), std::string("pen 0 0 0"));
    QCOMPARE(first(lines, "text"), std::string("text 187 37 1"));
    // The edges stay blue after the vertices turn black, and their pen is set once in the whole
    // drawing.
    QCOMPARE(std::count(lines.begin(), lines.end(), std::string("pen 0 0 255")), 1);
}

void DisplayOptionsTest::optionsSurviveOpeningAnotherGraph() {
    // The stub has to exist before the open command is sent, so that the command takes its answer
    // from here.
    FileDialogStub dialog;
    Frame(*m_app)->OnCommand(ID_EDGE_BLACK);
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    dialog.answers = {m_folder->Write("sq.layout", kSquare)};
    Frame(*m_app)->OnCommand(ID_FILE_OPEN);
    // Four vertices prove that the square replaced the triangle; otherwise the checks below would
    // pass on the old graph. Both options were moved off their initial values first, so a reset
    // would show.
    QCOMPARE(view()->GetDocument()->Graph()->VertexCount(), 4);
    QCOMPARE(view()->m_nEdgeColor, 0);
    QCOMPARE(view()->m_bShowLabels, true);
}

namespace {
// Remembers the area of every paint a widget gets.
struct PaintSpy : QObject {
    QList<QRect> rects;
    // Returning false lets the event go on to the widget, so the view still paints as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};
} // namespace

void DisplayOptionsTest::viewRepaintsWholeClientOnResize() {
    // The drawing is fitted to the client area, so a change of width or height repaints all.
    CMainFrame* frame = Frame(*m_app);
    // A maximized window might not take the sizes requested below.
    frame->showNormal();
    frame->resize(500, 400);
    // Lets paints still pending from showing and resizing arrive before the spy is installed.
    QTest::qWait(20);
    PaintSpy spy;
    view()->installEventFilter(&spy);
    // From 500 by 400, the steps change the width alone, then the height alone, then shrink both.
    // Shrinking uncovers nothing new, so a view that repainted just the exposed parts would fail
    // there.
    for (QSize s : {QSize(520, 400), QSize(520, 380), QSize(400, 300)}) {
        spy.rects.clear();
        frame->resize(s);
        // Paint events come later through the event loop, which this macro keeps running until one
        // is recorded or its time runs out.
        QTRY_VERIFY(!spy.rects.isEmpty());
        QCOMPARE(spy.rects.last(), view()->rect());
    }
    // A display command repaints all of it as well.
    spy.rects.clear();
    frame->OnCommand(ID_SHOW_LABELS);
    QTRY_VERIFY(!spy.rects.isEmpty());
    QCOMPARE(spy.rects.last(), view()->rect());
    // The spy lives on this function's stack, so it is taken off the view before it goes.
    view()->removeEventFilter(&spy);
}

QTEST_MAIN(DisplayOptionsTest)
#include "DisplayOptionsTest.moc"
