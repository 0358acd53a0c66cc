// The interface's QML modules are static libraries: import their plugins into the binary.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_AppPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_TablePlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_GameLogPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_SeatPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_DicePlugin)
