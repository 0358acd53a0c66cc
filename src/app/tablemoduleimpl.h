#pragma once

#include "app/tablemodule.h"

namespace hl::app {

// The table module's one instance in this binary: the program's table library hands it to the
// lobby, tests that link everything hand it in directly.
[[nodiscard]] TableModule& linkedTableModule();

} // namespace hl::app
