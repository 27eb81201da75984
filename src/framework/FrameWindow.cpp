#include "framework/FrameWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "framework/Application.h"
#include "framework/CommandUI.h"
#include "framework/Document.h"
#include "framework/StandardIds.h"
#include "framework/StatusBar.h"
#include "framework/View.h"

namespace {

using Map = CommandEntry<FrameWindow>;
// Each range shares one handler, so OnBarCheck and OnUpdateControlBarMenu tell the bars apart by
// the id they get.
const Map kCommands[] = {
    Map::CommandRange(ids::ID_VIEW_TOOLBAR, ids::ID_VIEW_STATUS_BAR, &FrameWindow::OnBarCheck),
    Map::UpdateUIRange(ids::ID_VIEW_TOOLBAR, ids::ID_VIEW_STATUS_BAR,
                       &FrameWindow::OnUpdateControlBarMenu),
    Map::Command(ids::ID_NEXT_PANE, &FrameWindow::OnNextPane),
    Map::Command(ids::ID_PREV_PANE, &FrameWindow::OnNextPane),
    Map::UpdateUIRange(ids::ID_NEXT_PANE, ids::ID_PREV_PANE, &FrameWindow::OnUpdateNextPane),
};

} // namespace

FrameWindow::FrameWindow() {
    // A single shot with interval 0 fires once the pending events are handled. ScheduleIdle leaves
    // a running timer alone, so a burst of input costs one update. It uses the timer unchecked,
    // hence its creation here.
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setSingleShot(true);
    m_pIdleTimer->setInterval(0);
    connect(m_pIdleTimer, &QTimer::timeout, this, &FrameWindow::OnIdleUpdateCmdUI);
}

FrameWindow::~FrameWindow() = default;

bool FrameWindow::LoadFrame(int resourceId, Application& app, CreateContext& context) {
    m_pApp = &app;
    // The frame's own part of the title is field 0 of the template string.
    m_strTitle = Strings().Load(resourceId).section(QLatin1Char('\n'), 0, 0);
    LoadMenu(app.Resources().menu);
    LoadAccelTable(app.Resources().accelerators);
    // Installed on the application, so eventFilter sees the events of widgets in menus and bars
    // too. It loads prompts through Strings, so m_pApp must be set by now.
    qApp->installEventFilter(this);
    if (OnCreate(context) == -1)
        return false;
    OnUpdateFrameTitle();
    ScheduleIdle();
    return true;
}

int FrameWindow::OnCreate(CreateContext& context) {
    if (context.newView) {
        View* view = context.newView();
        // The window takes ownership of the view here. AddView then links the document, which
        // LoadFrame needs before it builds the title.
        setCentralWidget(view);
        if (context.pCurrentDoc)
            context.pCurrentDoc->AddView(view);
        m_pActiveView = view;
        view->setFocus();
    }
    return 0;
}

Document* FrameWindow::GetActiveDocument() const {
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

const StringTable& FrameWindow::Strings() const {
    return m_pApp->Strings();
}

void FrameWindow::OnUpdateFrameTitle() {
    const Document* doc = GetActiveDocument();
    if (!doc) {
        setWindowTitle(m_strTitle);
        return;
    }
    QString title = doc->GetTitle();
    // The note speaks of the view; what stands in its place (the preview's fitted pages) has
    // no such zoom.
    if (!m_strTitleNote.isEmpty() && centralWidget() == m_pActiveView)
        title += QLatin1Char(' ') + m_strTitleNote;
    setWindowTitle(title + QStringLiteral(" - ") + m_strTitle);
}

void FrameWindow::SetTitleNote(const QString& note) {
    if (note == m_strTitleNote)
        return;
    m_strTitleNote = note;
    OnUpdateFrameTitle();
}

// Menus, toolbars and keys share the action, so enabling or checking it once shows everywhere. Its
// data holds the id, which the update code reads back to find the command. A tooltip is looked up
// only at creation, so an action made before LoadFrame stays without one.
QAction* FrameWindow::GetAction(int id) {
    if (auto it = m_actions.find(id); it != m_actions.end())
        return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    const QString tip = m_pApp ? Strings().Tooltip(id) : QString();
    if (!tip.isEmpty())
        action->setToolTip(tip);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(action); // keys work whether or not a menu shows the action
    m_actions.emplace(id, action);
    return action;
}

// Built anew for each call, so it follows a change of view or document. The chain holds plain
// pointers; use the router at once rather than keep it.
CommandRouter FrameWindow::Router() {
    std::vector<CommandTarget*> chain;
    if (m_pActiveView) {
        chain.push_back(m_pActiveView);
        if (Document* doc = m_pActiveView->GetDocument())
            chain.push_back(doc);
    }
    chain.push_back(this);
    if (m_pApp)
        chain.push_back(m_pApp);
    return CommandRouter(std::move(chain));
}

bool FrameWindow::OnCommand(int id) {
    const bool ran = Router().Execute(id);
    // Scheduled after the command and whether or not it ran, so that buttons and keys reflect the
    // state it leaves.
    ScheduleIdle();
    return ran;
}

bool FrameWindow::OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI) {
    return DispatchCommand(*this, kCommands, id, msg, pUI) || CommandTarget::OnCmdMsg(id, msg, pUI);
}

void FrameWindow::closeEvent(QCloseEvent* event) {
    // Asked before the preview is closed, so a refused close leaves the preview as it was.
    if (Document* doc = GetActiveDocument(); doc && !doc->SaveModified()) {
        event->ignore();
        return;
    }
    // The close box during a preview ends it as its own close button does, so that its
    // choices (the pages shown at once) are kept for the settings.
    if (View* view = GetActiveView(); view && view->GetPrintPreview())
        view->ClosePrintPreview();
    event->accept();
}

void FrameWindow::OnUpdateNextPane(CommandUI& ui) {
    // Panes exist only in a splitter, which this frame never has.
    ui.Enable(false);
}
