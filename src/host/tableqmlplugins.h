// The QML modules only the tables use; included once by each binary that links their plugins.
#pragma once

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_GameScreenPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_TablePlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_GameLogPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_SeatPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_DicePlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_RecognitionPlugin)
