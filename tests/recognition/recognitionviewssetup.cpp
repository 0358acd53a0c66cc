// The panel tests load static QML modules: their plugins are imported here.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_RecognitionPlugin)
