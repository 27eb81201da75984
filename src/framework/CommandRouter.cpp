#include "framework/CommandRouter.h"

#include "framework/CommandTarget.h"
#include "framework/CommandUI.h"

bool CommandRouter::HasHandler(int id) const {
    for (CommandTarget* t : m_chain) {
        if (t->OnCmdMsg(id, CmdMsg::Query, nullptr))
            return true;
    }
    return false;
}

void CommandRouter::Update(CommandUI& ui) const {
    for (CommandTarget* t : m_chain) {
        if (t->OnCmdMsg(ui.GetID(), CmdMsg::UpdateUI, &ui))
            break;
    }
    if (!ui.EnableChanged())
        ui.Enable(HasHandler(ui.GetID()));
}

bool CommandRouter::Execute(int id) const {
    // The item may have been greyed long ago or never: ask again, as a key press would.
    CommandUI probe(id);
    Update(probe);
    if (!probe.IsEnabled())
        return false;
    for (CommandTarget* t : m_chain) {
        if (t->OnCmdMsg(id, CmdMsg::Command, nullptr))
            return true;
    }
    return false;
}
