// The seat views load static QML modules: their plugins are imported here; the views always run
// offscreen, also while the build lists the tests.
#include <QtGlobal>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_SeatPlugin)

namespace {
const bool kOffscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
