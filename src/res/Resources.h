#pragma once

#include "framework/ResourceTypes.h"

namespace res {

// Menu 128, accelerator table 128, toolbar 128, the string table and the status-bar panes.
const ResourceTables& Tables();

} // namespace res
