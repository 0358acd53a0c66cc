// Set-up of the game log tests: the QML modules are static libraries, so their plugins are
// imported here; and the views always run offscreen, also when the build lists the tests.
#include <QtGlobal>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_GameLogPlugin)

namespace {
const bool kOffscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
