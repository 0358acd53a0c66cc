// The QML modules the view tests load are static libraries: their plugins are imported here.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_TablePlugin)
