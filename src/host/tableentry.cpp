// The table module's library: its entry point and the QML modules only the tables use.
#include "app/tablemoduleimpl.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_GameScreenPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_TablePlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_GameLogPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_SeatPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_DicePlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_RecognitionPlugin)

extern "C" Q_DECL_EXPORT hl::app::TableModule* hearthlark_table_module()
{
    return &hl::app::linkedTableModule();
}
