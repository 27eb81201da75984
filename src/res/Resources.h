#pragma once

#include "framework/ResourceTypes.h"

namespace res {

// The menu, accelerators and toolbar of IDR_MAINFRAME, the string table and the status-bar
// panes.
const ResourceTables& Tables();

} // namespace res
