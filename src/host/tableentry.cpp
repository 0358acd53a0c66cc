// The table module's library: its entry point and the QML modules only the tables use.
#include "app/tablemoduleimpl.h"
#include "tableqmlplugins.h"

extern "C" Q_DECL_EXPORT hl::app::TableModule* hearthlark_table_module()
{
    return &hl::app::linkedTableModule();
}
