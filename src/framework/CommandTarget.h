#pragma once

class CommandUI;

// What a command router asks a target.
enum class CmdMsg {
    Command,  // run the handler
    UpdateUI, // run the update handler with the CommandUI
    Query,    // only say whether a command handler exists
};

// One row of a command table: an id or an id range bound to a handler, a range handler
// (which receives the id) or an update handler. Built with the static functions:
//   Command(ID_FILE_OPEN, &CQuorimapDoc::OnFileOpen)
//   CommandRange(first, last, &CQuorimapView::OnDisplayOption)
template <class T> struct CommandEntry {
    int first = 0;
    int last = 0;
    void (T::*onCommand)() = nullptr;
    void (T::*onCommandRange)(int) = nullptr;
    void (T::*onUpdate)(CommandUI&) = nullptr;

    static constexpr CommandEntry Command(int id, void (T::*fn)()) {
        return {id, id, fn, nullptr, nullptr};
    }
    static constexpr CommandEntry CommandRange(int first, int last, void (T::*fn)(int)) {
        return {first, last, nullptr, fn, nullptr};
    }
    static constexpr CommandEntry UpdateUI(int id, void (T::*fn)(CommandUI&)) {
        return {id, id, nullptr, nullptr, fn};
    }
    static constexpr CommandEntry UpdateUIRange(int first, int last, void (T::*fn)(CommandUI&)) {
        return {first, last, nullptr, nullptr, fn};
    }
};

// Anything that can take commands: the view, the document, the frame, the application.
// A class answers from its own table first and then hands on to its base class:
//   return DispatchCommand(*this, kCommands, id, msg, pUI) || Base::OnCmdMsg(id, msg, pUI);
class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // True when this target has the handler that msg asks for (and, for Command and
    // UpdateUI, has run it).
    virtual bool OnCmdMsg(int id, CmdMsg msg, CommandUI* pUI);
};

template <class T, class Table>
bool DispatchCommand(T& target, const Table& table, int id, CmdMsg msg, CommandUI* pUI) {
    for (const auto& e : table) {
        if (id < e.first || id > e.last)
            continue;
        switch (msg) {
        case CmdMsg::Command:
            if (e.onCommand) {
                (target.*e.onCommand)();
                return true;
            }
            if (e.onCommandRange) {
                (target.*e.onCommandRange)(id);
                return true;
            }
            break;
        case CmdMsg::Query:
            if (e.onCommand || e.onCommandRange)
                return true;
            break;
        case CmdMsg::UpdateUI:
            if (e.onUpdate && pUI) {
                (target.*e.onUpdate)(*pUI);
                return true;
            }
            break;
        }
    }
    return false;
}
