// The program links only the lobby's QML modules; the table module's library brings the others.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_AppPlugin)
