// Set-up of the view tests: the QML modules they load are static libraries, so their plugins are
// imported here; and the views always run offscreen, also when the build lists the tests (before
// CTest sets the platform), so listing works without a display.
#include <QtGlobal>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_CardsPlugin)

namespace {
const bool kOffscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
