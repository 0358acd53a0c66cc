#pragma once

#include "app/tablemodule.h"

#include <QString>

namespace hl::host {

// The table module of this binary: the program loads it from its library, binaries that link
// every view (tests) hand in the linked one. Null with the reason in `error` when it fails.
// Each binary compiles one of tablelibrary.cpp and tableslinked.cpp.
[[nodiscard]] app::TableModule* loadTableModule(QString& error);

} // namespace hl::host
