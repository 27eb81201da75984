#pragma once

class QAction;
class QMenu;

// What an update handler may do to one menu item or toolbar button: enable it, check it.
// Without an action it only records the answer (routing queries, tests).
class CommandUI final {
public:
    explicit CommandUI(int id, QAction* pAction = nullptr, QMenu* pMenu = nullptr)
        : m_nID(id), m_pAction(pAction), m_pMenu(pMenu) {}

    int GetID() const { return m_nID; }
    QAction* Action() const { return m_pAction; }
    QMenu* Menu() const { return m_pMenu; } // the drop-down being updated; null for buttons

    void Enable(bool on = true);
    void SetCheck(int check = 1); // 0 unchecked, 1 checked

    bool IsEnabled() const { return m_bEnabled; }
    bool EnableChanged() const { return m_bEnableChanged; }
    int Check() const { return m_nCheck; } // -1 while no handler set it

private:
    int m_nID = 0;
    QAction* m_pAction = nullptr;
    QMenu* m_pMenu = nullptr;
    bool m_bEnabled = true;
    bool m_bEnableChanged = false;
    int m_nCheck = -1;
};
