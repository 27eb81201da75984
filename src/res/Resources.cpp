/*
 * Holds the constant tables behind IDR_MAINFRAME: menu, accelerators, toolbar, strings and
 * status-bar panes, which kTables bundles and Tables() hands out. The tables meet only through the
 * identifiers of ResourceIds.h, so one command can have an entry in several of them.
 * ID_FILE_RELOAD, for instance, has a menu item, the key F5 and a prompt with a tooltip, in three
 * separate arrays. The shortcut after the tab in a menu caption is separate from the key in
 * kAccelerators, so a changed key needs both edited. Popup and EndPopup entries nest like brackets
 * and must stay balanced, as the two submenus inside "显示" show.
 */
#include "res/Resources.h"

#include "res/ResourceIds.h"

namespace res {
namespace {

using K = MenuKind;

// The menu of IDR_MAINFRAME
constexpr MenuEntry kMenu[] = {
    {K::Popup, "文件(&F)"},
    {K::Item, "新建(&N)\tCtrl+N", ID_FILE_NEW},
    {K::Item, "打开(&O)...\tCtrl+O", ID_FILE_OPEN},
    {K::Item, "保存(&S)\tCtrl+S", ID_FILE_SAVE},
    {K::Item, "另存为(&A)...", ID_FILE_SAVE_AS},
    {K::Separator},
    {K::Item, "重新载入(&L)\tF5", ID_FILE_RELOAD},
    {K::Item, "自动重新载入(&U)", ID_FILE_AUTO_RELOAD},
    {K::Item, "导出视图(&E)...", ID_FILE_EXPORT_VIEW},
    {K::Separator},
    {K::Item, "打印(&P)...\tCtrl+P", ID_FILE_PRINT},
    {K::Item, "打印预览(&V)", ID_FILE_PRINT_PREVIEW},
    {K::Item, "打印设置(&R)...", ID_FILE_PRINT_SETUP},
    {K::Separator},
    {K::Item, "最近文件", ID_FILE_MRU_FILE1, true},
    {K::Separator},
    {K::Item, "退出(&X)", ID_APP_EXIT},
    {K::EndPopup},
    {K::Popup, "编辑(&E)"},
    {K::Item, "撤消(&U)\tCtrl+Z", ID_EDIT_UNDO},
    {K::Separator},
    {K::Item, "剪切(&T)\tCtrl+X", ID_EDIT_CUT},
    {K::Item, "复制(&C)\tCtrl+C", ID_EDIT_COPY},
    {K::Item, "粘贴(&P)\tCtrl+V", ID_EDIT_PASTE},
    {K::Separator},
    {K::Item, "查找顶点(&F)...\tCtrl+F", ID_EDIT_FIND_VERTEX},
    {K::EndPopup},
    {K::Popup, "查看(&V)"},
    {K::Item, "工具栏(&T)", ID_VIEW_TOOLBAR},
    {K::Item, "状态栏(&S)", ID_VIEW_STATUS_BAR},
    {K::Separator},
    {K::Item, "放大(&I)\tCtrl++", ID_VIEW_ZOOM_IN},
    {K::Item, "缩小(&O)\tCtrl+-", ID_VIEW_ZOOM_OUT},
    {K::Item, "适合窗口(&F)\tCtrl+0", ID_VIEW_ZOOM_FIT},
    {K::Separator},
    {K::Item, "图形信息(&G)...", ID_VIEW_GRAPH_INFO},
    {K::EndPopup},
    {K::Popup, "帮助(&H)"},
    {K::Item, "关于 Grafolio(&A)...", ID_APP_ABOUT},
    {K::EndPopup},
    {K::Popup, "显示"},
    {K::Popup, "顶点"},
    {K::Item, "黑色", ID_VERTEX_BLACK},
    {K::Item, "红色", ID_VERTEX_RED},
    {K::Item, "蓝色", ID_VERTEX_BLUE},
    {K::EndPopup},
    {K::Popup, "边"},
    {K::Item, "黑色", ID_EDGE_BLACK},
    {K::Item, "红色", ID_EDGE_RED},
    {K::Item, "蓝色", ID_EDGE_BLUE},
    {K::EndPopup},
    {K::Item, "标号", ID_SHOW_LABELS},
    {K::EndPopup},
};

// The accelerators of IDR_MAINFRAME. Ctrl+= is Ctrl++ without Shift on most keyboards, so both
// zoom in.
constexpr AccelEntry kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},           {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},          {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},          {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},          {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},   {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},     {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},   {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    {QKeyCombination(Qt::Key_F5), ID_FILE_RELOAD}, {Qt::CTRL | Qt::Key_Plus, ID_VIEW_ZOOM_IN},
    {Qt::CTRL | Qt::Key_Equal, ID_VIEW_ZOOM_IN},   {Qt::CTRL | Qt::Key_Minus, ID_VIEW_ZOOM_OUT},
    {Qt::CTRL | Qt::Key_0, ID_VIEW_ZOOM_FIT},      {Qt::CTRL | Qt::Key_F, ID_EDIT_FIND_VERTEX},
};

// The toolbar of IDR_MAINFRAME; the buttons take the images of ToolbarBitmap in this order.
constexpr ToolbarEntry kToolbar[] = {
    {ID_FILE_NEW},   {ID_FILE_OPEN}, {ID_FILE_SAVE},  {ID_SEPARATOR},
    {ID_EDIT_CUT},   {ID_EDIT_COPY}, {ID_EDIT_PASTE}, {ID_SEPARATOR},
    {ID_FILE_PRINT}, {ID_SEPARATOR}, {ID_APP_ABOUT},
};

// ID_SEPARATOR stands first here for the message pane, whereas in kToolbar the same identifier
// marks a gap between buttons. The other three entries have their captions in kStrings under the
// same identifiers, for example "大写" for ID_INDICATOR_CAPS, so a new indicator needs a string
// there as well. The message pane has no string of its own, because its text changes while the
// program runs.
constexpr int kIndicators[] = {
    ID_SEPARATOR, // the message pane
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

// A newline has different meanings by entry: in the template string and the command strings it
// parts fields, in the usage text it ends a line. The template string begins with a newline, so
// its first field, the window title, is empty and "Quorimap" is the second; dropping that newline
// would shift every later field by one. The markers %1 and %2 are filled by the code that loads
// the string, so a reworded text must keep them: the view's export passes the path and then the
// reason to FW_IDP_PRINT_FILE_FAILED. The recent-file entry names both ends of its identifier
// range and has no tooltip part.
constexpr StringEntry kStrings[] = {
    // Template string: window title, document name, new-file name, filter name, filter
    // extension, file-type id, file-type name.
    {IDR_MAINFRAME,
     "\nQuorimap\nQuorim\ndruve layer(*.layout)\n.layout\nQuorimap.Document\nQuorim Document"},
    {AFX_IDS_APP_TITLE, "Quorimap"},
    {AFX_IDS_IDLEMESSAGE, "就绪"},
    {ID_INDICATOR_CAPS, "大写"},
    {ID_INDICATOR_NUM, "数字"},
    {ID_INDICATOR_SCRL, "滚动"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "建立空文档失败。"},
    {AFX_IDP_FILE_NOT_FOUND, "没有找到 %1。"},
    {AFX_IDP_FAILED_MEMORY_ALLOC, "内存不足，无法画出整个图形。"},
    {AFX_IDP_UNREG_DONE, "系统注册项已被移除并且相应的 INI 文件（假如存在）也被删除。"},
    {FW_IDP_FAILED_TO_OPEN_DOC, "无法打开文件 %1。"},
    {FW_IDP_NO_PRINTER, "没有安装打印机。"},
    {FW_IDP_PRINTER_NOT_FOUND, "找不到打印机“%1”。"},
    {FW_IDP_PRINT_NOT_STARTED, "无法开始打印作业：%1"},
    {FW_IDP_PRINT_NOT_FINISHED, "打印作业未能完成：%1"},
    {FW_IDP_PRINT_SERVICE_DOWN, "无法连接打印服务，请确认打印服务正在运行。"},
    {FW_IDP_PRINT_FILE_FAILED, "无法写出文件 %1：%2。"},
    {FW_IDP_NOTHING_TO_PRINT, "没有指定要打印的文件。"},
    {FW_IDP_FILE_NAME_TOO_LONG, "文件名太长，无法打开 %1。"},
    {FW_IDS_UNTITLED, "无标题"},
    {FW_IDS_OK, "确定"},
    {FW_IDS_READING_FILE, "正在读取“%1”…"},
    {FW_IDS_PRINT_TITLE, "打印"},
    {FW_IDS_PRINTSETUP_TITLE, "打印设置"},
    {FW_IDS_USAGE,
     "用法: quorimap [FILE.layout]\n"
     "      quorimap /p FILE.layout\n"
     "      quorimap /pt FILE.layout PRINTER DRIVER PORT\n"
     "      quorimap /Unregister [/Embedding]\n"
     "\n"
     "在窗口中画出 .layout 图文件中的图, 可打印和预览。\n"
     "\n"
     "  /p FILE          不显示窗口, 在默认打印机上打印 FILE 的第一页, 然后结束\n"
     "  /pt FILE PRINTER DRIVER PORT\n"
     "                   同上, 在名为 PRINTER 的打印机上打印 (DRIVER 和 PORT 不使用)\n"
     "  /Unregister      删除程序的设置, 然后结束 (也可写作 /Unregserver)\n"
     "  /Embedding       与 /Unregister 同用时不显示消息\n"
     "  --               其后的参数都是文件名, 即使以 - 或 / 开头\n"
     "  -h, --help       显示本帮助\n"
     "  --version        显示版本\n"
     "\n"
     "开关以 / 或 - 开头, 两种写法相同; p, pt 和 dde 须写成小写, 其余不分大小写。\n"
     "其他开关都被忽略。\n"
     "\n"
     "退出码: 0 正常结束; 1 启动失败 (文件无法打开, 主窗口无法建立, 或无法打印)。\n"},
    {FW_IDS_VERSION, "quorimap %1\n"},
    // The print preview's toolbar
    {FW_IDS_PREVIEW_PRINT, "打印"},
    {FW_IDS_PREVIEW_NEXT, "下一页"},
    {FW_IDS_PREVIEW_PREV, "上一页"},
    {FW_IDS_PREVIEW_ONEPAGE, "单页"},
    {FW_IDS_PREVIEW_TWOPAGE, "双页"},
    {FW_IDS_PREVIEW_ZOOMIN, "放大"},
    {FW_IDS_PREVIEW_ZOOMOUT, "缩小"},
    {FW_IDS_PREVIEW_CLOSE, "关闭"},
    // Commands: prompt, newline, tooltip.
    {ID_FILE_NEW, "建立新文档\n新建"},
    {ID_FILE_OPEN, "打开一个现有文档\n打开"},
    {ID_FILE_SAVE, "保存活动文档\n保存"},
    {ID_FILE_SAVE_AS, "将活动文档以一个新文件名保存\n另存为"},
    {ID_FILE_PRINT_SETUP, "改变打印机及打印选项\n打印设置"},
    {ID_FILE_PRINT, "打印活动文档\n打印"},
    {ID_FILE_PRINT_PREVIEW, "显示整页\n打印预览"},
    {ID_FILE_MRU_FILE1, "打开该文档", ID_FILE_MRU_FILE16},
    {ID_EDIT_COPY, "复制被选对象并将其置于剪贴板上\n复制"},
    {ID_EDIT_CUT, "剪切被选对象并将其置于剪贴板上\n剪切"},
    {ID_EDIT_PASTE, "插入剪贴板内容\n粘贴"},
    {ID_EDIT_UNDO, "撤消最后一步操作\n撤消"},
    {ID_APP_ABOUT, "显示程序信息，版本号和版权\n关于"},
    {ID_APP_EXIT, "退出应用程序；提示保存文档\n退出"},
    {ID_NEXT_PANE, "切换到下一个窗格\n下一窗格"},
    {ID_PREV_PANE, "切换回前一个窗格\n前一窗格"},
    {ID_VIEW_TOOLBAR, "显示或隐藏工具栏\n显隐工具栏"},
    {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏\n显隐状态栏"},
    {ID_FILE_RELOAD, "从磁盘重新读取活动文档\n重新载入"},
    {ID_FILE_AUTO_RELOAD, "活动文档在磁盘上改变时自动重新读取\n自动重新载入"},
    {ID_FILE_EXPORT_VIEW, "把窗口中显示的视图存为 PNG、SVG 或 PDF 文件\n导出视图"},
    {ID_VIEW_ZOOM_IN, "放大图形\n放大"},
    {ID_VIEW_ZOOM_OUT, "缩小图形，最小到适合窗口\n缩小"},
    {ID_VIEW_ZOOM_FIT, "显示整个图形，适合窗口大小\n适合窗口"},
    {ID_EDIT_FIND_VERTEX, "按编号查找顶点，把它放到窗口中央并选中\n查找顶点"},
    {ID_VIEW_GRAPH_INFO, "显示图形文件的大小和统计数字\n图形信息"},
};

// The initialisers go by position, so they must follow the member order of ResourceTables;
// kStrings comes before kIndicators here although it is defined after it. Being constexpr, the
// bundle is set up before any dynamic initialisation, so code that runs ahead of main can already
// read it. The arrays have static storage and last as long as the program, so nothing here has to
// be freed.
constexpr ResourceTables kTables{kMenu, kAccelerators, kToolbar, kStrings, kIndicators};

} // namespace

// Returns the same object on every call, without copying or building anything. Callers may keep
// the reference for the life of the program, and reading needs no lock because the tables are
// constant.
const ResourceTables& Tables() {
    return kTables;
}

} // namespace res
