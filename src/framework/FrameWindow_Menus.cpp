// The frame's menu bar and keys from the resource tables, automatic enabling when a
// drop-down opens, and the prompts of highlighted items in the message pane.
#include "framework/FrameWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTimer>

#include "framework/CommandUI.h"
#include "framework/StringTable.h"

namespace {

// The arrow keys reach greyed items as the mouse does, so that their prompts show from the
// keyboard too, and a menu of greyed items alone opens with its first one highlighted.
class MenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void FrameWindow::LoadMenu(std::span<const MenuEntry> menu) {
    std::vector<QMenu*> open;
    for (const MenuEntry& e : menu) {
        switch (e.kind) {
        case MenuKind::Popup: {
            const QString text = QString::fromUtf8(e.text);
            QMenu* m = open.empty() ? menuBar()->addMenu(text) : open.back()->addMenu(text);
            ConnectMenu(m);
            open.push_back(m);
            break;
        }
        case MenuKind::EndPopup:
            open.pop_back();
            break;
        case MenuKind::Separator:
            open.back()->addSeparator();
            break;
        case MenuKind::Item: {
            QAction* action = GetAction(e.id);
            action->setText(QString::fromUtf8(e.text));
            action->setEnabled(!e.grayed);
            open.back()->addAction(action);
            break;
        }
        }
    }

    // F10 enters the menu bar as a lone Alt does: the focus widget gets the key events of
    // Alt's press and release, so both keys behave alike in every state.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    });
}

void FrameWindow::LoadAccelTable(std::span<const AccelEntry> accelerators) {
    for (const AccelEntry& e : accelerators) {
        QAction* action = GetAction(e.id);
        QList<QKeySequence> keys = action->shortcuts();
        keys.append(QKeySequence(e.key));
        action->setShortcuts(keys);
    }
}

void FrameWindow::ConnectMenu(QMenu* pMenu) {
    if (!m_pMenuStyle) {
        m_pMenuStyle = new MenuStyle;
        m_pMenuStyle->setParent(this);
    }
    pMenu->setStyle(m_pMenuStyle);
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
        SetMessageText(QString());
        UpdateMenu(pMenu);
    });
    connect(pMenu, &QMenu::aboutToHide, this, [this] {
        // A submenu closing inside its open parent leaves the parent's item highlighted.
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activePopupWidget())
                SetMessageToIdle();
        });
    });
    connect(pMenu, &QMenu::hovered, this, [this](QAction* action) {
        if (action->menu() || action->isSeparator())
            SetMessageText(QString());
        else
            SetMessageText(Strings().Prompt(action->data().toInt()));
    });
}

void FrameWindow::UpdateMenu(QMenu* pMenu) {
    const QList<QAction*> actions = pMenu->actions(); // the recent-file list may add items
    for (QAction* action : actions) {
        // Items that open submenus are never greyed.
        if (action->isSeparator() || action->menu())
            continue;
        CommandUI ui(action->data().toInt(), action, pMenu);
        Router().Update(ui);
    }
}
