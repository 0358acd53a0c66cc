// Binaries that link every view use the table module they link.
#include "host/tableloading.h"

#include "app/tablemoduleimpl.h"

namespace hl::host {

app::TableModule* loadTableModule(QString&)
{
    return &app::linkedTableModule();
}

} // namespace hl::host
