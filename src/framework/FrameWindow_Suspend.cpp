// The frame setting its bars and keys aside, and a widget standing in for the view: the print
// preview and the progress of a long read.
#include "framework/FrameWindow.h"

#include <QAction>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "framework/View.h"

// menuWidget() and the child searches find only bars that exist, whereas QMainWindow's menuBar()
// and statusBar() would create a missing one.
std::vector<QWidget*> FrameWindow::Bars(bool withStatusBar) const {
    std::vector<QWidget*> bars;
    if (QWidget* pMenu = menuWidget())
        bars.push_back(pMenu);
    for (QToolBar* pBar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        bars.push_back(pBar);
    if (withStatusBar) {
        for (QStatusBar* pBar : findChildren<QStatusBar*>(Qt::FindDirectChildrenOnly))
            bars.push_back(pBar);
    }
    return bars;
}

// Each branch records only what it changes, so an inner guard that meets a bar already hidden by
// an outer one notes nothing and leaves it hidden when it ends.
FrameWindow::SuspendGuard::SuspendGuard(FrameWindow& frame, unsigned what) {
    if (what & HideBars) {
        for (QWidget* pBar : frame.Bars(true)) {
            // isHidden() is the bar's own flag; isVisible() would also be false while the frame
            // itself is not shown, and the bar would be skipped.
            if (!pBar->isHidden()) {
                m_hidden.emplace_back(pBar);
                pBar->hide();
            }
        }
    }
    if (what & DisableBars) {
        for (QWidget* pBar : frame.Bars(false)) {
            if (pBar->isEnabled()) {
                m_disabled.emplace_back(pBar);
                pBar->setEnabled(false);
            }
        }
    }
    if (what & RestKeys) {
        for (QAction* pAction : frame.actions()) {
            if (!pAction->shortcuts().isEmpty()) {
                m_keys.emplace_back(pAction, pAction->shortcuts());
                pAction->setShortcuts({});
            }
        }
    }
}

FrameWindow::SuspendGuard::~SuspendGuard() {
    // The QPointers turn null when an action or a bar is deleted during the suspension; such
    // entries are passed over.
    for (const auto& [pAction, keys] : m_keys) {
        if (pAction)
            pAction->setShortcuts(keys);
    }
    for (const QPointer<QWidget>& pBar : m_disabled) {
        if (pBar)
            pBar->setEnabled(true);
    }
    for (const QPointer<QWidget>& pBar : m_hidden) {
        if (pBar)
            pBar->show();
    }
}

void FrameWindow::ShowInPlaceOfView(QWidget* pWidget) {
    if (!pWidget || centralWidget() == pWidget)
        return;
    // Taken out first, because setCentralWidget() deletes the central widget it replaces; the new
    // parent keeps the frame as its owner.
    if (QWidget* pOld = takeCentralWidget()) {
        pOld->setParent(this);
        pOld->hide();
    }
    setCentralWidget(pWidget);
    pWidget->show();
    pWidget->setFocus();
    OnUpdateFrameTitle();
}

QWidget* FrameWindow::ShowView() {
    // Without a view this also gives null, and whatever fills the client area stays.
    if (!m_pActiveView || centralWidget() == m_pActiveView)
        return nullptr;
    QWidget* pStandIn = takeCentralWidget();
    if (pStandIn) {
        pStandIn->setParent(this);
        pStandIn->hide();
    }
    setCentralWidget(m_pActiveView);
    m_pActiveView->show();
    m_pActiveView->setFocus();
    OnUpdateFrameTitle();
    return pStandIn;
}
