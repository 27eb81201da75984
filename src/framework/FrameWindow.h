#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "framework/CommandRouter.h"
#include "framework/CommandTarget.h"
#include "framework/ResourceTypes.h"

class Application;
class Document;
class QAction;
class QMenu;
class QStyle;
class QTimer;
class StatusBar;
class StringTable;
class ToolBar;
class View;

// What the template hands the frame: the document and how to make the view.
struct CreateContext {
    Document* pCurrentDoc = nullptr;
    std::function<View*()> newView;
};

// The main frame: menu bar and keys built from the resource tables, one action per command
// id, bars, the view in the client area, and the routing of commands to the view, its
// document, the frame and the application.
class FrameWindow : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    FrameWindow();
    ~FrameWindow() override;

    // Builds the window from resource id: its title part, menu and keys, then OnCreate.
    bool LoadFrame(int resourceId, Application& app, CreateContext& context);

    View* GetActiveView() const { return m_pActiveView; }
    Document* GetActiveDocument() const;
    Application* App() const { return m_pApp; }
    const StringTable& Strings() const;

    // The title bar: the document's title, the note if any after a blank, " - ", the frame's
    // own title.
    void OnUpdateFrameTitle();
    // A short note that the view puts after the document's title (its zoom); empty for none.
    void SetTitleNote(const QString& note);

    // The one action of a command id, made on first use; it runs the command through Router().
    QAction* GetAction(int id);
    CommandRouter Router();
    bool OnCommand(int id);
    // Enables, greys and checks the items of a drop-down that is about to open.
    void UpdateMenu(QMenu* pMenu);
    // Brings toolbar buttons and key panes up to date; runs when the program falls idle.
    void OnIdleUpdateCmdUI();

    // The status bar's message pane; the idle text is AFX_IDS_IDLEMESSAGE.
    void SetMessageText(const QString& text);
    void SetMessageToIdle();
    // What the pane shows at rest in place of the idle text (the view's account of what lies
    // under the pointer); empty gives the idle text back. Shown at once while the pane rests,
    // never over a menu's or a button's prompt or any other message.
    void SetRestingMessage(const QString& text);
    // While held (a read shows its progress), the message pane keeps its text: the idle text
    // that a closing menu or a leaving pointer would put back waits for the release.
    void HoldMessage(bool hold) { m_bMessageHeld = hold; }
    QString MessageText() const;

    // Sets the frame's bars and keys aside for its lifetime and then puts back exactly what it
    // changed: the bars it hid or disabled, the keys it took away. What was hidden, disabled or
    // keyless already stays so. Guards nest when they end in the reverse order of their start.
    class SuspendGuard final {
    public:
        enum What : unsigned {
            HideBars = 1,    // the menu bar, the toolbars and the status bar go
            DisableBars = 2, // the menu bar and the toolbars stay in sight, greyed
            RestKeys = 4,    // the frame's command keys do nothing
        };
        SuspendGuard(FrameWindow& frame, unsigned what);
        ~SuspendGuard();
        SuspendGuard(const SuspendGuard&) = delete;
        SuspendGuard& operator=(const SuspendGuard&) = delete;

    private:
        std::vector<QPointer<QWidget>> m_hidden;
        std::vector<QPointer<QWidget>> m_disabled;
        std::vector<std::pair<QPointer<QAction>, QList<QKeySequence>>> m_keys;
    };

    // The client area: pWidget takes the view's place, and becomes the frame's child; the view
    // stays the frame's child, hidden. ShowView gives the view its place back and returns the
    // widget that stood in for it, hidden (null when the view had its place).
    void ShowInPlaceOfView(QWidget* pWidget);
    QWidget* ShowView();

    // Docking, as the bars ask for it.
    void EnableDocking(Qt::ToolBarAreas areas) { m_allowedDockAreas = areas; }
    void DockControlBar(ToolBar& bar);
    void ShowControlBar(QWidget* pBar, bool show);
    void RegisterStatusBar(StatusBar* pBar) { m_pStatusBar = pBar; }

    // Commands of the frame: the bars on the View menu and the splitter panes.
    void OnBarCheck(int id);
    void OnUpdateControlBarMenu(CommandUI& ui);
    void OnUpdateNextPane(CommandUI& ui);
    void OnNextPane() {}
    bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) override;

protected:
    // The first step creates the view from the context; derived frames add their bars.
    // Returns 0 to go on, -1 to fail the creation.
    virtual int OnCreate(CreateContext& context);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadMenu(std::span<const MenuEntry> menu);
    void LoadAccelTable(std::span<const AccelEntry> accelerators);
    void ConnectMenu(QMenu* pMenu);
    void ScheduleIdle();
    QWidget* ControlBar(int id) const;
    // A dialog about to show, made to fit the screen's free area with its frame (a large
    // scale factor makes a small screen) and moved inside it.
    void FitToScreen(QWidget& dialog) const;
    // The menu bar, the toolbars and the status bar, those that exist.
    std::vector<QWidget*> Bars(bool withStatusBar) const;

    Application* m_pApp = nullptr;
    View* m_pActiveView = nullptr;
    StatusBar* m_pStatusBar = nullptr;
    QString m_strTitle;
    QString m_strTitleNote;
    std::map<int, QAction*> m_actions;
    Qt::ToolBarAreas m_allowedDockAreas = Qt::NoToolBarArea;
    QTimer* m_pIdleTimer = nullptr;
    bool m_bMessageHeld = false;
    QString m_strResting;           // shown at rest instead of the idle text, when set
    bool m_bPaneAtRest = false;     // the pane shows the idle or the resting text
    QStyle* m_pMenuStyle = nullptr; // the drop-downs' style, owned by the frame
};
