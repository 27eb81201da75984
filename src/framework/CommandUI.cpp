#include "framework/CommandUI.h"

#include <QAction>

void CommandUI::Enable(bool on) {
    m_bEnabled = on;
    m_bEnableChanged = true;
    if (m_pAction)
        m_pAction->setEnabled(on);
}

void CommandUI::SetCheck(int check) {
    m_nCheck = check;
    if (m_pAction) {
        // An unchecked item must not stay checkable: the style draws an empty box beside it.
        m_pAction->setCheckable(check != 0);
        m_pAction->setChecked(check != 0);
    }
}
