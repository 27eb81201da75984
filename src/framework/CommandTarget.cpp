/*
 * Ends the base-class chain of OnCmdMsg: no handler found here.
 */
#include "framework/CommandTarget.h"

bool CommandTarget::OnCmdMsg(int, CmdMsg, CommandUI*) {
    return false;
}
