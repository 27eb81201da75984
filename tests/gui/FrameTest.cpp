// The main frame: menus and keys from the tables, automatic greying, prompts in the message
// pane, the bars and the View menu, the key panes and the About box.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QSemaphore>
#include <QSet>
#include <QSizeGrip>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <QTimer>
#include <QToolButton>
#include <cmath>

#include <memory>

#include "GuiTestSupport.h"
#include "app/AboutDlg.h"
#include "doc/QuorimapDoc.h"
#include "framework/LoadProgress.h"
#include "framework/PictureIcon.h"
#include "res/Pictures.h"
#include "res/ResourceIds.h"

using namespace res;

// init() and cleanup() run around each data row too, so every row starts from a newly built frame
// with tri.layout open and may move, hide or resize the bars as it likes.
class FrameTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuBarOrder();
    void fileMenuItems();
    void displayMenuItems();
    void accelerators_data();
    void accelerators();
    void menuGreying_data();
    void menuGreying();
    void toolbarButtons();
    void toolbarPicturesAtRatio2();
    void toolbarPicturesAtFractionalRatios_data();
    void toolbarPicturesAtFractionalRatios();
    void keyEntersMenuBar_data();
    void keyEntersMenuBar();
    void toolbarGreyedWhenIdle();
    void disabledKeysDoNothing();
    void enabledKeyRunsItsCommand();
    void menuPrompts_data();
    void menuPrompts();
    void promptsOfSubmenuAndClose();
    void menuPromptsFromTheKeyboard_data();
    void menuPromptsFromTheKeyboard();
    void keyboardHighlightsGreyedItems_data();
    void keyboardHighlightsGreyedItems();
    void toolbarFlyBy();
    void viewMenuTogglesBars_data();
    void viewMenuTogglesBars();
    void floatingToolbarCloseBox();
    void dockingBackKeepsTheToolbarsThickness_data();
    void dockingBackKeepsTheToolbarsThickness();
    void floatingToolbarWrapsIntoRows();
    void toolbarTiledPaintIsQtsOwn_data();
    void toolbarTiledPaintIsQtsOwn();
    void toolbarPaintKeepsOffQtsThreadPool_data();
    void toolbarPaintKeepsOffQtsThreadPool();
    void statusBarPanes();
    void longReadKeepsTheStatusBarsHeight();
    void aboutBoxOpensAndCloses_data();
    void aboutBoxOpensAndCloses();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    // Outlives m_app when the members are destroyed in reverse order, so the folder is still there
    // while the application shuts down.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void FrameTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("tri.layout", kTriangle);
    m_app = StartApp({"tri.layout"});
    QVERIFY(m_app->m_pMainWnd);
    // The tests below send keys, grab pictures and measure widgets, which needs a window that is
    // really on the screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
}

void FrameTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void FrameTest::menuBarOrder() {
    QStringList texts;
    for (QAction* a : frame()->menuBar()->actions())
        texts.append(a->text());
    // The & marks are part of the comparison because they give the Alt keys: the keyboard tests
    // below open the first menu with Alt+F and the second with Alt+E.
    QCOMPARE(texts, (QStringList{"文件(&F)", "编辑(&E)", "查看(&V)", "帮助(&H)", "显示"}));
}

void FrameTest::fileMenuItems() {
    // In these lists "-" is a separator, and the text after a tab is the key shown beside the
    // item.
    QCOMPARE(ItemTexts(FindMenu(frame(), "文件(&F)")),
             (QStringList{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "保存(&S)\tCtrl+S",
                          "另存为(&A)...", "-", "重新载入(&L)\tF5", "自动重新载入(&U)",
                          "导出视图(&E)...", "-", "打印(&P)...\tCtrl+P", "打印预览(&V)",
                          "打印设置(&R)...", "-", "最近文件", "-", "退出(&X)"}));
    QCOMPARE(ItemTexts(FindMenu(frame(), "编辑(&E)")),
             (QStringList{"撤消(&U)\tCtrl+Z", "-", "剪切(&T)\tCtrl+X", "复制(&C)\tCtrl+C",
                          "粘贴(&P)\tCtrl+V", "-", "查找顶点(&F)...\tCtrl+F"}));
    QCOMPARE(ItemTexts(FindMenu(frame(), "查看(&V)")),
             (QStringList{"工具栏(&T)", "状态栏(&S)", "-", "放大(&I)\tCtrl++", "缩小(&O)\tCtrl+-",
                          "适合窗口(&F)\tCtrl+0", "-", "图形信息(&G)..."}));
    QCOMPARE(ItemTexts(FindMenu(frame(), "帮助(&H)")), QStringList{"关于 Grafolio(&A)..."});
}

void FrameTest::displayMenuItems() {
    QMenu* display = FindMenu(frame(), "显示");
    QCOMPARE(ItemTexts(display), (QStringList{"顶点", "边", "标号"}));
    QCOMPARE(ItemTexts(FindMenu(display, "顶点")), (QStringList{"黑色", "红色", "蓝色"}));
    QCOMPARE(ItemTexts(FindMenu(display, "边")), (QStringList{"黑色", "红色", "蓝色"}));
    // An item carries its command number in data(). Position 0 is black and position 2 blue in
    // both submenus, but vertices and edges have numbers of their own.
    QCOMPARE(FindMenu(display, "顶点")->actions()[0]->data().toInt(), ID_VERTEX_BLACK);
    QCOMPARE(FindMenu(display, "边")->actions()[2]->data().toInt(), ID_EDGE_BLUE);
}

// Several keys may lead to one command: Ctrl+Z and Alt+Backspace both undo, and Ctrl++ and Ctrl+=
// both zoom in, the second needing no Shift on many keyboards.
void FrameTest::accelerators_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("id");
    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << ID_FILE_NEW;
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << ID_FILE_OPEN;
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << ID_FILE_SAVE;
    QTest::newRow("Ctrl+P") << QKeySequence(Qt::CTRL | Qt::Key_P) << ID_FILE_PRINT;
    QTest::newRow("Ctrl+Z") << QKeySequence(Qt::CTRL | Qt::Key_Z) << ID_EDIT_UNDO;
    QTest::newRow("Alt+Backspace") << QKeySequence(Qt::ALT | Qt::Key_Backspace) << ID_EDIT_UNDO;
    QTest::newRow("Shift+Delete") << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << ID_EDIT_CUT;
    QTest::newRow("Ctrl+Insert") << QKeySequence(Qt::CTRL | Qt::Key_Insert) << ID_EDIT_COPY;
    QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert) << ID_EDIT_PASTE;
    QTest::newRow("F6") << QKeySequence(Qt::Key_F6) << ID_NEXT_PANE;
    QTest::newRow("Shift+F6") << QKeySequence(Qt::SHIFT | Qt::Key_F6) << ID_PREV_PANE;
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << ID_FILE_RELOAD;
    QTest::newRow("Ctrl++") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << ID_VIEW_ZOOM_IN;
    QTest::newRow("Ctrl+=") << QKeySequence(Qt::CTRL | Qt::Key_Equal) << ID_VIEW_ZOOM_IN;
    QTest::newRow("Ctrl+-") << QKeySequence(Qt::CTRL | Qt::Key_Minus) << ID_VIEW_ZOOM_OUT;
    QTest::newRow("Ctrl+0") << QKeySequence(Qt::CTRL | Qt::Key_0) << ID_VIEW_ZOOM_FIT;
    QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F) << ID_EDIT_FIND_VERTEX;
}

void FrameTest::accelerators() {
    QFETCH(QKeySequence, key);
    QFETCH(int, id);
    // Looks for the key among the action's shortcuts, since a command with two keys has a row for
    // each of them.
    QVERIFY(frame()->GetAction(id)->shortcuts().contains(key));
}

// The expected states belong to the fixture: a file is open, so it can be reloaded, and the view
// is fitted to the window, so zooming out and fitting are greyed.
void FrameTest::menuGreying_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("New") << "文件(&F)" << ID_FILE_NEW << true;
    QTest::newRow("Open") << "文件(&F)" << ID_FILE_OPEN << true;
    QTest::newRow("Save") << "文件(&F)" << ID_FILE_SAVE << false;
    QTest::newRow("Save As") << "文件(&F)" << ID_FILE_SAVE_AS << false;
    QTest::newRow("Exit") << "文件(&F)" << ID_APP_EXIT << true;
    QTest::newRow("Undo") << "编辑(&E)" << ID_EDIT_UNDO << false;
    QTest::newRow("Cut") << "编辑(&E)" << ID_EDIT_CUT << false;
    QTest::newRow("Copy") << "编辑(&E)" << ID_EDIT_COPY << false;
    QTest::newRow("Paste") << "编辑(&E)" << ID_EDIT_PASTE << false;
    QTest::newRow("Toolbar") << "查看(&V)" << ID_VIEW_TOOLBAR << true;
    QTest::newRow("Status bar") << "查看(&V)" << ID_VIEW_STATUS_BAR << true;
    QTest::newRow("Reload, with a file") << "文件(&F)" << ID_FILE_RELOAD << true;
    QTest::newRow("Automatic reload") << "文件(&F)" << ID_FILE_AUTO_RELOAD << true;
    QTest::newRow("Zoom in") << "查看(&V)" << ID_VIEW_ZOOM_IN << true;
    QTest::newRow("Zoom out, fitted") << "查看(&V)" << ID_VIEW_ZOOM_OUT << false;
    QTest::newRow("Fit, fitted") << "查看(&V)" << ID_VIEW_ZOOM_FIT << false;
    QTest::newRow("About") << "帮助(&H)" << ID_APP_ABOUT << true;
    QTest::newRow("Labels") << "显示" << ID_SHOW_LABELS << true;
}

// Each row first puts the action into the wrong state, so it fails if opening the menu leaves the
// action untouched.
void FrameTest::menuGreying() {
    QFETCH(QString, menu);
    QFETCH(int, id);
    QFETCH(bool, enabled);
    QMenu* m = FindMenu(frame(), menu);
    QAction* action = frame()->GetAction(id);
    action->setEnabled(!enabled); // opening the menu must put it right
    OpenMenu(m);
    QCOMPARE(action->isEnabled(), enabled);
    CloseMenu(m);
    // Entries that open submenus are never greyed.
    QMenu* display = FindMenu(frame(), "显示");
    OpenMenu(display);
    for (QAction* a : display->actions())
        QVERIFY(a->isEnabled());
    CloseMenu(display);
}

void FrameTest::toolbarButtons() {
    ToolBar& bar = frame()->m_wndToolBar;
    // 0 marks a separator: eight buttons and three separators make the 11 actions counted below.
    QCOMPARE(bar.ButtonIds(),
             (std::vector<int>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT,
                               ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT, 0, ID_APP_ABOUT}));
    QCOMPARE(bar.actions().size(), 11);
    QCOMPARE(bar.iconSize(), QSize(16, 15));
    QVERIFY(bar.isMovable());
    QVERIFY(bar.isFloatable());
    QCOMPARE(bar.allowedAreas(), Qt::AllToolBarAreas);
    QCOMPARE(frame()->toolBarArea(&bar), Qt::TopToolBarArea);
    const QStringList tips{"新建", "打开", "保存", "剪切", "复制", "粘贴", "打印", "关于"};
    QStringList got;
    for (QAction* a : bar.actions()) {
        if (!a->isSeparator()) {
            // The tips are gathered in bar order and compared as one list, so a button in the
            // wrong place fails as well as a wrong text.
            got.append(a->toolTip());
            QVERIFY(!a->icon().isNull());
        }
    }
    QCOMPARE(got, tips);
}

void FrameTest::toolbarPicturesAtRatio2() {
    // Each button picture at device pixel ratio 2 is its 16x15 picture with every pixel doubled.
    int buttons = 0;
    for (QAction* a : frame()->m_wndToolBar.actions()) {
        if (a->isSeparator())
            continue;
        // The size asked for is in device-independent pixels: 16x15 at ratio 1 is 16x15 real
        // pixels, and at ratio 2 it is 32x30.
        const QImage plain = a->icon().pixmap(QSize(16, 15), 1.0).toImage();
        const QPixmap doubled = a->icon().pixmap(QSize(16, 15), 2.0);
        QCOMPARE(plain.size(), QSize(16, 15));
        QCOMPARE(doubled.devicePixelRatio(), 2.0);
        // Images of different pixel formats never compare equal, so the picture is brought to
        // ARGB32, and its ratio to 1, before its pixels are compared.
        QImage got = doubled.toImage().convertToFormat(QImage::Format_ARGB32);
        got.setDevicePixelRatio(1.0);
        QCOMPARE(got, EnlargedPicture(plain, 2));
        ++buttons;
    }
    // Keeps the loop from passing because it found nothing to check: 11 actions less three
    // separators.
    QCOMPARE(buttons, 8);
}

void FrameTest::toolbarPicturesAtFractionalRatios_data() {
    QTest::addColumn<qreal>("ratio");
    // Each side is multiplied by the ratio and rounded to whole pixels. At 1.25, 16 gives 20 and
    // 15 gives 18.75, so 19; at 1.5 the height 22.5 goes up to 23; at 1.75 the height 26.25 goes
    // down to 26.
    QTest::addColumn<QSize>("device"); // the picture's size in device pixels
    QTest::newRow("1.25") << 1.25 << QSize(20, 19);
    QTest::newRow("1.5") << 1.5 << QSize(24, 23);
    QTest::newRow("1.75") << 1.75 << QSize(28, 26);
    QTest::newRow("2.5") << 2.5 << QSize(40, 38);
}

// At a fractional ratio each button picture is drawn at the device size with the picture's
// own colours only: no pixel is a blend of two, and none is half see-through.
void FrameTest::toolbarPicturesAtFractionalRatios() {
    QFETCH(qreal, ratio);
    QFETCH(QSize, device);
    int buttons = 0;
    for (QAction* a : frame()->m_wndToolBar.actions()) {
        if (a->isSeparator())
            continue;
        const QImage plain =
            a->icon().pixmap(QSize(16, 15), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        // The colours of the picture at ratio 1. A QRgb includes the alpha value, so a half
        // see-through edge pixel counts as a foreign colour unless the picture has it itself.
        QSet<QRgb> colours;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                colours.insert(plain.pixel(x, y));
        const QPixmap pixmap = a->icon().pixmap(QSize(16, 15), ratio);
        QCOMPARE(pixmap.size(), device);
        // Whole pixels cannot always give the exact ratio: a height of 38 for 15 is 2.533 where
        // 2.5 was asked. The 0.05 leaves room for that.
        QVERIFY(std::abs(pixmap.devicePixelRatio() - ratio) < 0.05);
        const QImage got = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts over the whole picture before the check, so that a failure tells how many pixels
        // are wrong and not just that one is.
        int foreign = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                foreign += !colours.contains(got.pixel(x, y));
        QVERIFY2(
            foreign == 0,
            qPrintable(
                QStringLiteral("%1: %2 pixels not of the picture").arg(a->toolTip()).arg(foreign)));
        ++buttons;
    }
    QCOMPARE(buttons, 8);
}

void FrameTest::keyEntersMenuBar_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Alt") << int(Qt::Key_Alt);
    QTest::newRow("F10") << int(Qt::Key_F10);
}

void FrameTest::keyEntersMenuBar() {
    // Pressed and released alone, the key takes the keyboard into the menu bar: its first menu
    // is highlighted, none opens, and Esc leaves the menu bar again.
    QFETCH(int, key);
    frame()->activateWindow();
    QWidget* view = frame()->centralWidget();
    // Keys belong to the focus widget of the active window. The view has the focus at the start,
    // so the menu bar's focus later on can only come from the key.
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(frame()));
    QMenuBar* bar = frame()->menuBar();
    // As on a real keyboard: while Alt is pressed it is among the modifiers, and on its release it
    // no longer is. F10 carries none either way.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier;
    QTest::keyPress(view, Qt::Key(key), modifiers);
    QTest::keyRelease(view, Qt::Key(key), key == Qt::Key_Alt ? Qt::NoModifier : modifiers);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(bar->activeAction(), bar->actions().constFirst());
    // Being in the menu bar and having a menu dropped down are two states; the key alone must lead
    // to the first.
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(!bar->hasFocus());
    // The same key, pressed again in the menu bar, leaves it too.
    QTest::keyPress(view, Qt::Key(key), modifiers);
    QTest::keyRelease(view, Qt::Key(key), key == Qt::Key_Alt ? Qt::NoModifier : modifiers);
    QTRY_VERIFY(bar->hasFocus());
    // Sent to the bar this time and not to the view, because the bar holds the focus now.
    QTest::keyPress(bar, Qt::Key(key), modifiers);
    QTest::keyRelease(bar, Qt::Key(key), key == Qt::Key_Alt ? Qt::NoModifier : modifiers);
    QTRY_VERIFY(!bar->hasFocus());
    QVERIFY(!bar->activeAction());
}

void FrameTest::toolbarGreyedWhenIdle() {
    // Turns three states round: Save and Cut become enabled and New greyed, the opposite of what
    // the open file calls for.
    for (int id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_FILE_NEW})
        frame()->GetAction(id)->setEnabled(id != ID_FILE_NEW);
    // No menu is opened here. The mouse just gives the event loop something to do, and the states
    // have to be right once it comes to rest.
    QTest::mouseMove(frame()->centralWidget());
    QTest::mouseClick(frame()->centralWidget(), Qt::LeftButton);
    QTRY_VERIFY(frame()->GetAction(ID_FILE_NEW)->isEnabled());
    // Checked without waiting again: when New has been put right, the other commands must have
    // been settled in the same pass.
    for (int id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        QVERIFY(!frame()->GetAction(id)->isEnabled());
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT})
        QVERIFY(frame()->GetAction(id)->isEnabled());
}

void FrameTest::disabledKeysDoNothing() {
    // The recorder and the stub note message boxes and file dialogs. Both lists have to be empty
    // at the end, or one of the keys ran a command.
    MessageRecorder messages;
    FileDialogStub dialog;
    // OnCommand() answers false when nothing carried the command out, which is asked here
    // directly, before any key is pressed.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_NEXT_PANE,
                   ID_PREV_PANE, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        QVERIFY2(!frame()->OnCommand(id), qPrintable(QString::number(id)));
    // Even when an action is still enabled from before, its key asks the routing again.
    QAction* save = frame()->GetAction(ID_FILE_SAVE);
    save->setEnabled(true);
    QApplication::setActiveWindow(frame());
    QTest::keyClick(frame(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(frame(), Qt::Key_F6);
    QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
    // A command that did run would show up as a file dialog, a message box or a changed title.
    QCOMPARE(dialog.filters.size(), 0);
    QCOMPARE(messages.boxes.size(), 0);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("tri.layout - "));
}

void FrameTest::enabledKeyRunsItsCommand() {
    FileDialogStub dialog;
    QApplication::setActiveWindow(frame());
    QVERIFY(QTest::qWaitForWindowActive(frame()));
    QTest::keyClick(frame(), Qt::Key_O, Qt::ControlModifier);
    // One entry in the list means that the key reached the open command exactly once, and its text
    // that the dialog was asked for this program's files.
    QCOMPARE(dialog.filters, QStringList{"graph文件(*.layout)"});
}

void FrameTest::menuPrompts_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("New") << "文件(&F)" << ID_FILE_NEW << "建立新文档";
    QTest::newRow("Open") << "文件(&F)" << ID_FILE_OPEN << "打开一个现有文档";
    QTest::newRow("Exit") << "文件(&F)" << ID_APP_EXIT << "退出应用程序；提示保存文档";
    QTest::newRow("recent placeholder") << "文件(&F)" << ID_FILE_MRU_FILE1 << "打开该文档";
    QTest::newRow("Paste, greyed") << "编辑(&E)" << ID_EDIT_PASTE << "插入剪贴板内容";
    QTest::newRow("Toolbar") << "查看(&V)" << ID_VIEW_TOOLBAR << "显示或隐藏工具栏";
    QTest::newRow("Reload") << "文件(&F)" << ID_FILE_RELOAD << "从磁盘重新读取活动文档";
    QTest::newRow("Auto reload") << "文件(&F)" << ID_FILE_AUTO_RELOAD
                                 << "活动文档在磁盘上改变时自动重新读取";
    QTest::newRow("Zoom in") << "查看(&V)" << ID_VIEW_ZOOM_IN << "放大图形";
    QTest::newRow("Zoom out") << "查看(&V)" << ID_VIEW_ZOOM_OUT << "缩小图形，最小到适合窗口";
    QTest::newRow("Zoom fit") << "查看(&V)" << ID_VIEW_ZOOM_FIT << "显示整个图形，适合窗口大小";
    QTest::newRow("About") << "帮助(&H)" << ID_APP_ABOUT << "显示程序信息，版本号和版权";
    QTest::newRow("Find vertex") << "编辑(&E)" << ID_EDIT_FIND_VERTEX
                                 << "按编号查找顶点，把它放到窗口中央并选中";
    QTest::newRow("Graph info") << "查看(&V)" << ID_VIEW_GRAPH_INFO
                                << "显示图形文件的大小和统计数字";
    // A command without a prompt must empty the pane and not leave the text of the item before it.
    QTest::newRow("Labels, no string") << "显示" << ID_SHOW_LABELS << "";
}

void FrameTest::menuPrompts() {
    QFETCH(QString, menu);
    QFETCH(int, id);
    QFETCH(QString, prompt);
    QMenu* m = FindMenu(frame(), menu);
    OpenMenu(m);
    QAction* action = frame()->GetAction(id);
    if (action->isEnabled())
        m->setActiveAction(action);
    else // Qt highlights no greyed item; the mouse over it shows its prompt all the same
        QTest::mouseMove(m, m->actionGeometry(action).center());
    // Compared at once, since the prompt has to follow the highlight directly. The ready text
    // after closing may need a turn of the event loop, so that comparison waits.
    QCOMPARE(frame()->MessageText(), prompt);
    CloseMenu(m);
    QTRY_COMPARE(frame()->MessageText(), QStringLiteral("就绪"));
}

void FrameTest::promptsOfSubmenuAndClose() {
    QMenu* display = FindMenu(frame(), "显示");
    QMenu* vertex = FindMenu(display, "顶点");
    OpenMenu(display);
    // Both this item and the next entry have no prompt, so the pane must be empty at either of
    // them and must not fall back to the ready text while a menu is open.
    display->setActiveAction(frame()->GetAction(ID_SHOW_LABELS));
    display->setActiveAction(vertex->menuAction()); // an entry that opens a submenu
    QCOMPARE(frame()->MessageText(), QString());
    OpenMenu(vertex);
    vertex->setActiveAction(frame()->GetAction(ID_VERTEX_BLACK));
    QCOMPARE(frame()->MessageText(), QString());
    CloseMenu(vertex);
    // Lets a delayed return to the ready text run, if the closed submenu has started one.
    QTest::qWait(10);
    QCOMPARE(frame()->MessageText(), QString()); // the parent is still open
    CloseMenu(display);
    QTRY_COMPARE(frame()->MessageText(), QStringLiteral("就绪"));
}

void FrameTest::menuPromptsFromTheKeyboard_data() {
    QTest::addColumn<int>("key");          // with Alt, opens the drop-down
    QTest::addColumn<int>("downs");        // presses of the Down key after that
    QTest::addColumn<bool>("overToolbar"); // the pointer rests on a toolbar button meanwhile
    QTest::addColumn<QString>("prompt");
    // The drop-down opened from the keyboard starts on its first item, so no press of Down is
    // needed for the prompt of New.
    QTest::newRow("File, first item") << int(Qt::Key_F) << 0 << false << "建立新文档";
    QTest::newRow("File, pointer on a button") << int(Qt::Key_F) << 0 << true << "建立新文档";
    QTest::newRow("Edit, all greyed") << int(Qt::Key_E) << 0 << false << "撤消最后一步操作";
    QTest::newRow("Edit, pointer on a button") << int(Qt::Key_E) << 0 << true << "撤消最后一步操作";
    // The separator below Undo is no stop: one Down goes from Undo to Cut, two go to Copy.
    QTest::newRow("Edit, down to a greyed item")
        << int(Qt::Key_E) << 1 << false << "剪切被选对象并将其置于剪贴板上";
    QTest::newRow("Edit, down twice")
        << int(Qt::Key_E) << 2 << false << "复制被选对象并将其置于剪贴板上";
}

void FrameTest::menuPromptsFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, downs);
    QFETCH(bool, overToolbar);
    QFETCH(QString, prompt);
    // Stays null in rows without a resting pointer, and so decides further down whether a leave
    // event is sent.
    QToolButton* button = nullptr;
    if (overToolbar) {
        button = qobject_cast<QToolButton*>(
            frame()->m_wndToolBar.widgetForAction(frame()->GetAction(ID_FILE_OPEN)));
        QVERIFY(button);
        // Made by hand, since the test has no real pointer resting on the button. The positions
        // are those within the button, within its window and on the screen.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(button, &enter);
        // The button's own prompt has to be in the pane first, so that the menu's prompt is seen
        // to replace it.
        QCOMPARE(frame()->MessageText(), QStringLiteral("打开一个现有文档"));
    }
    QTest::keyClick(frame(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    if (button) {
        // The open menu takes the pointer from the button, as a real grab does.
        QEvent leave(QEvent::Leave);
        // Arrives after the menu has opened. The ready text that a leave event brings back on the
        // bare toolbar must not overwrite the prompt of the highlighted item.
        QApplication::sendEvent(button, &leave);
    }
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTRY_COMPARE(frame()->MessageText(), prompt);
    QTest::keyClick(menu, Qt::Key_Escape);
    // The first Esc closes the drop-down but leaves the keyboard in the menu bar; the second takes
    // it out of there.
    QTest::keyClick(frame()->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void FrameTest::keyboardHighlightsGreyedItems_data() {
    QTest::addColumn<int>("key"); // with Alt, opens the drop-down
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("id"); // the item the keyboard is on then
    QTest::addColumn<bool>("greyed");
    // Undo is greyed and still the place where the keyboard starts; passing over greyed items
    // would find no item at all in a menu where all are greyed.
    QTest::newRow("Edit, greyed first item") << int(Qt::Key_E) << 0 << ID_EDIT_UNDO << true;
    QTest::newRow("Edit, down to a greyed item") << int(Qt::Key_E) << 1 << ID_EDIT_CUT << true;
    QTest::newRow("File, enabled item") << int(Qt::Key_F) << 0 << ID_FILE_NEW << false;
}

// The item the keyboard is on shows the highlight, greyed or not; a greyed one keeps its greyed
// text on it.
void FrameTest::keyboardHighlightsGreyedItems() {
    QFETCH(int, key);
    QFETCH(int, downs);
    QFETCH(int, id);
    QFETCH(bool, greyed);
    QTest::keyClick(frame(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QAction* active = menu->activeAction();
    QVERIFY(active);
    // The position is checked before the picture, so that a wrong item is not mistaken for a wrong
    // colour.
    QCOMPARE(active->data().toInt(), id);
    QCOMPARE(active->isEnabled(), !greyed);

    // RGB32 drops the transparency, so that pixels can be compared directly with the palette's
    // opaque colours.
    const QImage shown = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = shown.devicePixelRatio();
    const QRect item = menu->actionGeometry(active);
    // The geometry is in device-independent pixels and the picture in device pixels. Rounding the
    // left and top up and the right and bottom down keeps the area inside the item: at ratio 1.25
    // a left edge of 3 is 3.75 and becomes 4.
    const QRect pixels(QPoint(std::ceil(item.left() * ratio), std::ceil(item.top() * ratio)),
                       QPoint(std::floor(item.right() * ratio), std::floor(item.bottom() * ratio)));
    // The colours of the active group, for the greyed item too: its highlight is to look like an
    // enabled item's, and just its text differs.
    const QRgb highlight = menu->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb litText = menu->palette().color(QPalette::Active, QPalette::HighlightedText).rgb();
    int lit = 0, other = 0, brightText = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb p = shown.pixel(x, y);
            // A pixel is counted either as lit or as other, so the two add up to the item's area.
            // Text pixels fall under other, and those in exactly the highlighted text's colour are
            // counted a second time in brightText.
            lit += p == highlight;
            other += p != highlight;
            brightText += p == litText;
        }
    }
    const QString counts = QStringLiteral("%1 highlight, %2 other, %3 in the highlighted text's "
                                          "colour")
                               .arg(lit)
                               .arg(other)
                               .arg(brightText);
    // More than half the area has to be highlight: in an item of 200 by 20 pixels, over 2000 of
    // its 4000. A mere frame round the item would not reach that.
    QVERIFY2(lit > pixels.width() * pixels.height() / 2, qPrintable(counts));
    QVERIFY2(other > 20, qPrintable(counts)); // the text is on it
    // Greyed text never reaches the highlighted text's colour; enabled text does.
    QVERIFY2(greyed ? brightText == 0 : brightText > 10, qPrintable(counts));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(frame()->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void FrameTest::toolbarFlyBy() {
    QCOMPARE(frame()->MessageText(), QStringLiteral("就绪"));
    QAction* newAction = frame()->GetAction(ID_FILE_NEW);
    auto* button = qobject_cast<QToolButton*>(frame()->m_wndToolBar.widgetForAction(newAction));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("新建"));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    // sendEvent() delivers the event before it returns, so the pane can be compared straight away.
    QApplication::sendEvent(button, &enter);
    QCOMPARE(frame()->MessageText(), QStringLiteral("建立新文档"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // The menus' prompts and the buttons' share this pane, and both must give it back with the
    // ready text.
    QCOMPARE(frame()->MessageText(), QStringLiteral("就绪"));
}

void FrameTest::viewMenuTogglesBars_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("toolbar") << ID_VIEW_TOOLBAR;
    QTest::newRow("status bar") << ID_VIEW_STATUS_BAR;
}

void FrameTest::viewMenuTogglesBars() {
    QFETCH(int, id);
    QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(&frame()->m_wndToolBar)
                                         : &frame()->m_wndStatusBar;
    QMenu* view = FindMenu(frame(), "查看(&V)");
    QAction* item = frame()->GetAction(id);
    // The check mark is brought up to date when the menu opens, so it is read between opening and
    // closing.
    auto checkedAfterOpening = [&] {
        OpenMenu(view);
        const bool checked = item->isChecked();
        CloseMenu(view);
        return checked;
    };
    QVERIFY(checkedAfterOpening());
    QVERIFY(bar->isVisible());
    // Triggering the item flips the bar's visibility without the menu being opened, as the second
    // trigger below shows by bringing the bar back.
    item->trigger();
    QVERIFY(!bar->isVisible());
    QVERIFY(!checkedAfterOpening());
    item->trigger();
    QVERIFY(bar->isVisible());
    QVERIFY(checkedAfterOpening());
    // A bar closed some other way (a floating toolbar's close box) loses its check mark.
    bar->close();
    QVERIFY(!checkedAfterOpening());
    // With the bar closed behind the menu's back, one trigger has to show it again; going by a
    // stale check mark would take a second one.
    item->trigger();
    QVERIFY(bar->isVisible());
}

void FrameTest::floatingToolbarCloseBox() {
    ToolBar& bar = frame()->m_wndToolBar;
    // Looked up afresh at each use, so no pointer is held while the bar goes from docked to
    // floating and back.
    auto closeBox = [&] { return bar.findChild<QToolButton*>("closeBox"); };
    QVERIFY(closeBox());
    QVERIFY(!closeBox()->isVisible()); // docked: the frame's own edge, no close box
    emit bar.topLevelChanged(true);    // as when the user drags it off
    QVERIFY(closeBox()->isVisible());
    QTest::mouseClick(closeBox(), Qt::LeftButton);
    // isHidden() speaks of the bar's own flag, which stays set until someone shows the bar again.
    QVERIFY(bar.isHidden());
    QMenu* view = FindMenu(frame(), "查看(&V)");
    OpenMenu(view);
    QVERIFY(!frame()->GetAction(ID_VIEW_TOOLBAR)->isChecked());
    CloseMenu(view);
    // The View menu is the way back for a bar closed by its box, and the bar returns still
    // floating until the signal below.
    frame()->GetAction(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(!bar.isHidden());
    emit bar.topLevelChanged(false);
    QVERIFY(!closeBox()->isVisible());
}

void FrameTest::dockingBackKeepsTheToolbarsThickness_data() {
    QTest::addColumn<int>("side");
    QTest::newRow("floated from the left") << int(Qt::LeftToolBarArea);
    QTest::newRow("floated from the right") << int(Qt::RightToolBarArea);
    QTest::newRow("floated from the bottom") << int(Qt::BottomToolBarArea);
}

void FrameTest::dockingBackKeepsTheToolbarsThickness() {
    QFETCH(int, side);
    ToolBar& bar = frame()->m_wndToolBar;
    // Both measures are taken at the top before the first move and serve as the reference for both
    // rounds.
    const QMargins margins = bar.layout()->contentsMargins();
    const int thickness = bar.sizeHint().height();
    // Docked on a side, floated from there, docked at the top again, twice over. Docking turns
    // the bar first and then tells that it is no longer floating, as a drag does.
    for (int round = 0; round < 2; ++round) {
        // The bar stands upright on a side and lies flat at the bottom, so the signal below finds
        // it in either orientation, depending on the row.
        frame()->addToolBar(static_cast<Qt::ToolBarArea>(side), &bar);
        emit bar.topLevelChanged(true);
        frame()->addToolBar(Qt::TopToolBarArea, &bar);
        emit bar.topLevelChanged(false);
        // Checked after each round: margins that grew a little at every docking would show in the
        // second one if not in the first.
        QCOMPARE(bar.orientation(), Qt::Horizontal);
        QCOMPARE(bar.layout()->contentsMargins(), margins);
        QCOMPARE(bar.sizeHint().height(), thickness);
    }
}

namespace {
// The rows the bar's buttons sit in, by their top edges; false when a button is hidden, lies
// outside the bar or overlaps another.
bool ButtonRows(ToolBar& bar, int& rows) {
    // rows is written on success alone and keeps its old value otherwise, so callers have to look
    // at the result first.
    QList<QRect> placed;
    QList<int> tops;
    for (QAction* a : bar.actions()) {
        QWidget* w = bar.widgetForAction(a);
        if (!w || w->isHidden() || !bar.rect().contains(w->geometry()))
            return false;
        // A separator has to be visible and inside the bar like a button, but it makes no row and
        // may share its place.
        if (a->isSeparator())
            continue;
        // Each button is compared with those placed before it, which covers every pair once.
        for (const QRect& r : placed) {
            if (r.intersects(w->geometry()))
                return false;
        }
        placed.append(w->geometry());
        // Buttons with the same top edge share a row: tops of 3, 3, 3 and 30 make two rows.
        if (!tops.contains(w->y()))
            tops.append(w->y());
    }
    rows = int(tops.size());
    return true;
}

// As when the user drags the bar off the frame and drops it on the desktop.
void Float(ToolBar& bar) {
    // Changing the window flags hides a widget and makes it a window of its own, so the bar is
    // hidden before that and shown again after the move. The signal comes last, when the bar is
    // already floating.
    bar.hide();
    bar.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar.move(200, 200);
    bar.show();
    emit bar.topLevelChanged(true);
}
} // namespace

void FrameTest::floatingToolbarWrapsIntoRows() {
    ToolBar& bar = frame()->m_wndToolBar;
    const int thickness = bar.height();
    int rows = 0;
    QVERIFY(ButtonRows(bar, rows));
    QCOMPARE(rows, 1);
    // A button's width is taken while the bar is docked and serves below to work out how narrow
    // the window should be.
    const int button = bar.widgetForAction(bar.actions().first())->width();

    Float(bar);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(bar.isFloating());
    QSizeGrip* grip = bar.findChild<QSizeGrip*>();
    QVERIFY(grip && grip->isVisible());
    // The grip sits in the last corner of the window, where the user resizes it.
    QCOMPARE(grip->geometry().bottomRight(), bar.rect().bottomRight());
    QTRY_VERIFY(ButtonRows(bar, rows));
    QCOMPARE(rows, 1);

    // Narrowed to about two buttons: every button shows, in rows, and the window is as tall as
    // the rows; nothing is left to an overflow button.
    const int narrow = bar.minimumSizeHint().width() + button;
    // The old height is kept on purpose: it is enough for one row, so the bar has to grow by
    // itself to hold the rest.
    bar.resize(narrow, thickness);
    // Eight buttons at about two a row make some four rows; three is the lower bound, leaving room
    // for a style's wider margins. The layout may need several turns of the event loop, hence the
    // waiting.
    QTRY_VERIFY(ButtonRows(bar, rows) && rows >= 3);
    QTRY_COMPARE(bar.width(), narrow);
    const auto* extension = bar.findChild<QToolButton*>("qt_toolbar_ext_button");
    // An overflow button counts as unused when it does not exist, is hidden or has no width.
    QVERIFY(!extension || !extension->isVisible() || extension->width() == 0);
    int bottom = 0;
    for (QAction* a : bar.actions())
        bottom = std::max(bottom, bar.widgetForAction(a)->geometry().bottom());
    // bottom is the last pixel line of the lowest button, so the height must be greater. With a
    // bottom of 80 and a docked thickness of 28, heights from 81 to 94 pass: no row is cut off and
    // no empty row is left.
    QTRY_VERIFY(bar.height() > bottom && bar.height() <= bottom + thickness / 2);
    // Leaving the bar keeps its rows.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    // Time for a folding back that is not done at once but started by the leave event.
    QTest::qWait(50);
    QVERIFY(ButtonRows(bar, rows) && rows >= 3);
    // As narrow as it goes, one button a row at worst, and still no button hidden.
    bar.resize(1, thickness);
    // One button a row would make eight rows; six still passes where the narrowest width takes two
    // side by side.
    QTRY_VERIFY(ButtonRows(bar, rows) && rows >= 6);

    // Docked again: one row, as thick as before.
    bar.hide();
    // Undoes Float(): the plain flag makes the bar an ordinary child again, and since that hides
    // it, it is shown once it has its place.
    bar.setWindowFlags(Qt::Widget);
    frame()->addToolBar(Qt::TopToolBarArea, &bar);
    bar.show();
    emit bar.topLevelChanged(false);
    QVERIFY(!grip->isVisible());
    QTRY_VERIFY(ButtonRows(bar, rows) && rows == 1);
    QTRY_COMPARE(bar.height(), thickness);
    QTRY_VERIFY(!extension || !extension->isVisible());
}

void FrameTest::toolbarTiledPaintIsQtsOwn_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The sizes vary in both directions, because a bar at the top or bottom grows with the
    // window's width and one on a side with its height.
    QTest::newRow("top, wide") << int(Qt::TopToolBarArea) << 1900 << 1000;
    QTest::newRow("top, not a tile's multiple") << int(Qt::TopToolBarArea) << 1013 << 700;
    QTest::newRow("bottom") << int(Qt::BottomToolBarArea) << 1500 << 900;
    QTest::newRow("left, tall") << int(Qt::LeftToolBarArea) << 1200 << 1040;
    QTest::newRow("right") << int(Qt::RightToolBarArea) << 1100 << 777;
    // As narrow as the frame goes: the bar's overflow button shows.
    QTest::newRow("top, narrower than its buttons") << int(Qt::TopToolBarArea) << 1 << 300;
}

void FrameTest::toolbarTiledPaintIsQtsOwn() {
    QFETCH(int, side);
    QFETCH(int, width);
    QFETCH(int, height);
    ToolBar& bar = frame()->m_wndToolBar;
    frame()->addToolBar(static_cast<Qt::ToolBarArea>(side), &bar);
    frame()->resize(width, height);
    QTRY_COMPARE(frame()->height(), height);
    // The row with width 1 cannot be had literally: the frame stops at its minimum width, and that
    // is what has to be reached.
    QTRY_COMPARE(frame()->width(), std::max(width, frame()->minimumSizeHint().width()));
    QApplication::processEvents();
    const auto* extension = bar.findChild<QToolButton*>("qt_toolbar_ext_button");
    // The overflow button has to show in the narrow row and stay away in the others, so that both
    // forms of the bar are really compared.
    QCOMPARE(extension && extension->isVisible(), width == 1);
    // The switch is static and so holds for later paints too; it is put back to tiled before the
    // picture is handed out.
    const auto grab = [&](bool tiled) {
        ToolBar::SetTiledPaint(tiled);
        const QImage image = bar.grab().toImage();
        ToolBar::SetTiledPaint(true);
        return image;
    };
    const QImage tiled = grab(true);
    const QImage plain = grab(false);
    QVERIFY(!plain.isNull());
    QCOMPARE(tiled.size(), plain.size());
    // Compares pixel by pixel: the tiled way of painting may not change a single one.
    QVERIFY(tiled == plain);
    // And the whole window on the screen, bars and view together, once the view's drawing for
    // this size has come from its worker: on a loaded machine it may take more than a frame.
    View* view = frame()->GetActiveView();
    QVERIFY(view);
    // This first grab makes the view paint at its new size, and the wait lets its worker finish.
    // Otherwise the two pictures below could differ because of the view and not because of the
    // bars.
    frame()->grab();
    QTRY_VERIFY(!view->IsDrawing());
    // The order in which the two pictures are taken is not fixed. It does not matter, because the
    // second switches the tiling off and on again within itself.
    QCOMPARE(frame()->grab().toImage(), [&] {
        ToolBar::SetTiledPaint(false);
        const QImage image = frame()->grab().toImage();
        ToolBar::SetTiledPaint(true);
        return image;
    }());
}

void FrameTest::toolbarPaintKeepsOffQtsThreadPool_data() {
    QTest::addColumn<int>("side");
    QTest::newRow("top: lines across the window") << int(Qt::TopToolBarArea);
    QTest::newRow("left: a fill down the window") << int(Qt::LeftToolBarArea);
}

void FrameTest::toolbarPaintKeepsOffQtsThreadPool() {
    // Every thread of Qt's pool held: a paint that hands its pixels to the pool waits until
    // they are let go.
    QFETCH(int, side);
    ToolBar& bar = frame()->m_wndToolBar;
    frame()->addToolBar(static_cast<Qt::ToolBarArea>(side), &bar);
    // A large window, so that the bar has many pixels to paint along whichever side it is on.
    frame()->resize(1900, 1040);
    QTRY_COMPARE(frame()->size(), QSize(1900, 1040));
    QApplication::processEvents();
    QThreadPool* pool = QThreadPool::globalInstance();
    const auto paintWithPoolHeld = [&](bool tiled) {
        QSemaphore held;
        const int threads = pool->maxThreadCount();
        // One waiting task for each thread leaves the pool none to spare. The limit of 5000 ms
        // ends the tasks even if nobody releases them.
        for (int i = 0; i < threads; ++i)
            pool->start([&held] { held.tryAcquire(1, 5000); });
        QElapsedTimer clock;
        clock.start();
        // A thread of its own lets the tasks go after 400 ms: the pool has no free one, and a
        // timer of this thread could not fire while the paint is waiting.
        std::unique_ptr<QThread> releaser(QThread::create([&held, threads] {
            QThread::msleep(400);
            held.release(threads);
        }));
        releaser->start();
        ToolBar::SetTiledPaint(tiled);
        bar.grab();
        ToolBar::SetTiledPaint(true);
        const qint64 ms = clock.elapsed();
        // The time is already taken, and now both the releaser and the tasks have to finish,
        // because they refer to the semaphore that ends with this call.
        releaser->wait();
        pool->waitForDone();
        return ms;
    };
    // The fixture shows the wait with Qt's own paint, and the tiled paint does without it.
    QVERIFY(paintWithPoolHeld(false) >= 350);
    // A paint that waits for the pool takes about the 400 ms of the holding. The limit of 350 lies
    // a little below, so that an inexact sleep does not decide the outcome.
    QVERIFY(paintWithPoolHeld(true) < 350);
}

void FrameTest::statusBarPanes() {
    StatusBar& bar = frame()->m_wndStatusBar;
    QCOMPARE(bar.PaneCount(), 4);
    QVERIFY(bar.isSizeGripEnabled());
    QCOMPARE(bar.PaneText(0), QStringLiteral("就绪"));
    // Offscreen nobody can tell the lock state: the key panes stay blank.
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(bar.PaneText(i), QString());
    // The key panes are blank, so they are found by their width and not by their text.
    const QList<QLabel*> labels = bar.findChildren<QLabel*>();
    for (const char* text : {"大写", "数字", "滚动"}) {
        const int need = bar.fontMetrics().horizontalAdvance(QString::fromUtf8(text));
        bool found = false;
        for (QLabel* l : labels) {
            // A pane of fixed width has equal minimum and maximum. It must hold its word and be at
            // most four blanks wider: with a word of 30 pixels and a blank of 4, from 30 to 46.
            if (l->maximumWidth() == l->minimumWidth() && l->width() >= need &&
                l->width() <= need + 4 * bar.fontMetrics().horizontalAdvance(' '))
                found = true;
        }
        QVERIFY2(found, text);
    }
}

// The progress bar of a long read fits in the message pane's row: the status bar keeps its
// height, and the view its size, so that nothing is fitted and drawn again for it.
void FrameTest::longReadKeepsTheStatusBarsHeight() {
    constexpr int n = 1500000; // some 20 MB of vertices without edges: several progress calls
    QByteArray big = QByteArray::number(n) + " 0\n";
    // The longest line is "10072 1196" with its line end, 11 bytes, so 14 a line is enough for the
    // text to grow without being moved.
    big.reserve(qsizetype(n) * 14 + 16);
    // The remainders keep the coordinates between 100 and 10072 and between 200 and 1196, however
    // many vertices there are.
    for (int i = 0; i < n; ++i)
        big += QByteArray::number(100 + i % 9973) + ' ' + QByteArray::number(200 + i % 997) + '\n';
    const QString path = m_folder->Write("big.layout", big);
    QStatusBar* status = frame()->statusBar();
    View* view = frame()->GetActiveView();
    const int height = status->height();
    const QSize viewSize = view->size();
    int shown = 0;
    bool fits = true;
    QList<int> heights;
    QList<QSize> viewSizes;
    int64_t now = 0;
    // The read asks this clock for the time as it goes along, so the clock doubles as a probe:
    // each call notes the sizes at that moment, in the middle of a read that does not return until
    // it is done.
    LoadProgress::SetClock([&] {
        auto* bar = status->findChild<QProgressBar*>(QStringLiteral("LoadProgressBar"));
        if (bar && bar->isVisible()) {
            ++shown;
            // fits stays false once a single call has found the bar without height or reaching
            // below the status bar.
            fits = fits && bar->height() > 0 && bar->geometry().bottom() < status->height();
        }
        heights.append(status->height());
        viewSizes.append(view->size());
        return now += 1000; // the bar shows from the second call on
    });
    FileDialogStub dialog;
    // The stub answers the open dialog with the big file, so the command goes on to read it
    // without a user.
    dialog.answers = {path};
    frame()->OnCommand(ID_FILE_OPEN);
    // The clock refers to variables of this function, so it is taken away before the first check
    // that could return early.
    LoadProgress::SetClock({});
    QCOMPARE(static_cast<CQuorimapDoc*>(frame()->GetActiveDocument())->Graph()->VertexCount(), n);
    // With no call that saw the progress bar, the check of its fit would hold for nothing; two at
    // least are asked for.
    QVERIFY2(shown >= 2, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(heights.size())));
    QVERIFY(fits);
    QTest::qWait(50); // the bar's going is laid out
    heights.append(status->height());
    viewSizes.append(view->size());
    // Each noted height is compared with the one before the read, by way of a list holding that
    // height as many times as there are notes. One moment of a taller status bar is enough to
    // fail.
    QCOMPARE(heights, QList<int>(heights.size(), height));
    QCOMPARE(viewSizes, QList<QSize>(viewSizes.size(), viewSize));
}

void FrameTest::aboutBoxOpensAndCloses_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void FrameTest::aboutBoxOpensAndCloses() {
    QFETCH(int, key);
    QString caption;
    QWidget* parent = nullptr;
    // OnCommand() does not return while the box is open, so the key is sent from a timer that
    // fires in the box's own event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // If no About box is up when the timer fires, caption stays empty and parent null, and the
        // comparisons below fail.
        if (auto* box = qobject_cast<CAboutDlg*>(modal)) {
            caption = box->windowTitle();
            parent = box->parentWidget();
            QTest::keyClick(box, Qt::Key(key));
        }
    });
    QVERIFY(frame()->OnCommand(ID_APP_ABOUT)); // returns once the box is closed
    QCOMPARE(caption, QStringLiteral("关于 Grafolio"));
    QCOMPARE(parent, frame());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(frame()->windowTitle(), QStringLiteral("tri.layout - "));
}

QTEST_MAIN(FrameTest)
#include "FrameTest.moc"
