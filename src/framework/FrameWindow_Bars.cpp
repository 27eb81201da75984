// The frame's bars: showing and hiding them from the View menu, docking, the message pane,
// and the idle update of toolbar buttons and key panes.
#include "framework/FrameWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "framework/CommandUI.h"
#include "framework/StandardIds.h"
#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"

QWidget* FrameWindow::ControlBar(int id) const {
    if (m_pStatusBar && m_pStatusBar->WindowId() == id)
        return m_pStatusBar;
    for (ToolBar* bar : findChildren<ToolBar*>()) {
        if (bar->WindowId() == id)
            return bar;
    }
    return nullptr;
}

void FrameWindow::OnBarCheck(int id) {
    if (QWidget* bar = ControlBar(id))
        ShowControlBar(bar, bar->isHidden());
}

void FrameWindow::OnUpdateControlBarMenu(CommandUI& ui) {
    if (QWidget* bar = ControlBar(ui.GetID()))
        ui.SetCheck(bar->isHidden() ? 0 : 1);
    else
        ui.Enable(false);
}

void FrameWindow::ShowControlBar(QWidget* pBar, bool show) {
    pBar->setVisible(show);
}

void FrameWindow::DockControlBar(ToolBar& bar) {
    bar.setAllowedAreas(bar.allowedAreas() & m_allowedDockAreas);
    addToolBar(Qt::TopToolBarArea, &bar);
}

void FrameWindow::SetMessageText(const QString& text) {
    m_bPaneAtRest = false;
    if (m_pStatusBar)
        m_pStatusBar->SetMessageText(text);
}

void FrameWindow::SetMessageToIdle() {
    if (!m_pApp || m_bMessageHeld)
        return;
    SetMessageText(m_strResting.isEmpty() ? Strings().Load(ids::AFX_IDS_IDLEMESSAGE)
                                          : m_strResting);
    m_bPaneAtRest = true;
}

void FrameWindow::SetRestingMessage(const QString& text) {
    m_strResting = text;
    if (m_bPaneAtRest)
        SetMessageToIdle();
}

QString FrameWindow::MessageText() const {
    return m_pStatusBar ? m_pStatusBar->MessageText() : QString();
}

void FrameWindow::ScheduleIdle() {
    if (!m_pIdleTimer->isActive())
        m_pIdleTimer->start();
}

void FrameWindow::OnIdleUpdateCmdUI() {
    // A key acts only through an enabled action, so the keyed commands follow their state as
    // the buttons do, not only when a drop-down that holds them opens.
    for (const auto& [id, action] : m_actions) {
        if (!action->shortcuts().isEmpty()) {
            CommandUI ui(id, action);
            Router().Update(ui);
        }
    }
    for (ToolBar* bar : findChildren<ToolBar*>()) {
        if (bar->isHidden())
            continue;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            CommandUI ui(action->data().toInt(), action);
            Router().Update(ui);
        }
    }
    if (m_pStatusBar)
        m_pStatusBar->UpdateKeyPanes();
}

bool FrameWindow::event(QEvent* event) {
    // The message pane is ours; keep QMainWindow from writing status tips over it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::WindowActivate:
    case QEvent::Hide:
        ScheduleIdle();
        break;
    case QEvent::Show:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
            FitToScreen(*dialog);
        ScheduleIdle();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        // Fly-by prompts of the toolbar's buttons.
        if (auto* button = qobject_cast<QToolButton*>(watched);
            button && button->defaultAction() && qobject_cast<ToolBar*>(button->parentWidget()) &&
            button->parentWidget()->parent() == this) {
            // A menu opened from the keyboard takes the pointer away from the button; the
            // menu's prompt then stays.
            if (event->type() == QEvent::Enter)
                SetMessageText(Strings().Prompt(button->defaultAction()->data().toInt()));
            else if (!QApplication::activePopupWidget())
                SetMessageToIdle();
        }
        ScheduleIdle();
        break;
    case QEvent::MouseMove:
        // Qt highlights neither separators nor greyed items; their prompts follow the mouse.
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isVisible()) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            QAction* action = menu->actionAt(pos);
            if (!action || action->isSeparator() || action->menu())
                SetMessageText(QString());
            else if (!action->isEnabled())
                SetMessageText(Strings().Prompt(action->data().toInt()));
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrameWindow::FitToScreen(QWidget& dialog) const {
    const QScreen* screen = dialog.screen();
    if (!screen || dialog.testAttribute(Qt::WA_DontShowOnScreen))
        return;
    // The window manager frames the dialog as it frames this window, which it has shown; but a
    // maximised window may have lost its borders, and the frame's logical pixels are rounded
    // device pixels: two pixels to spare on every side.
    const QRect outer = frameGeometry(), inner = geometry();
    constexpr int kSpare = 2;
    const auto side = [&](int measured) { return (isVisible() ? measured : 0) + kSpare; };
    const QMargins frame(side(inner.left() - outer.left()), side(inner.top() - outer.top()),
                         side(outer.right() - inner.right()),
                         side(outer.bottom() - inner.bottom()));
    const QRect area = screen->availableGeometry();
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = dialog.size().boundedTo(room).expandedTo(dialog.minimumSize());
    if (size != dialog.size())
        dialog.resize(size);
    // The framed dialog inside the area, as near as it can be to where it was placed.
    QRect framed(dialog.pos(), size.grownBy(frame));
    framed.moveRight(std::min(framed.right(), area.right()));
    framed.moveBottom(std::min(framed.bottom(), area.bottom()));
    framed.moveLeft(std::max(framed.left(), area.left()));
    framed.moveTop(std::max(framed.top(), area.top()));
    if (framed.topLeft() != dialog.pos())
        dialog.move(framed.topLeft());
}
