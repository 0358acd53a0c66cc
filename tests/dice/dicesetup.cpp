// Set-up of the dice tests: the QML modules are static libraries, so their plugins are imported
// here (the shared test main puts the views offscreen unless told otherwise).
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_DicePlugin)
