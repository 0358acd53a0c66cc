// The interface's QML modules are static libraries: import their plugins into the binary.
#include "tableqmlplugins.h"

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_AppPlugin)
