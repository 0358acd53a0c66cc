// The program loads the table module from its library, next to the program in the build tree and
// in lib/hearthlark once installed.
#include "host/tableloading.h"

#include <QCoreApplication>
#include <QLibrary>

namespace hl::host {

app::TableModule* loadTableModule(QString& error)
{
    static app::TableModule* module = nullptr;
    if (module)
        return module;
    const QString dir = QCoreApplication::applicationDirPath();
    QStringList tried;
    for (const QString& path : {dir + QStringLiteral("/libhearthlark-tables.so"),
                                dir + QStringLiteral("/../lib/hearthlark/libhearthlark-tables.so")}) {
        QLibrary library(path);
        // Its symbols resolve against the program's and each other at once, so a broken library
        // fails here rather than in the middle of a game.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load()) {
            tried.append(library.errorString());
            continue;
        }
        using Entry = app::TableModule* (*)();
        if (auto entry = reinterpret_cast<Entry>(library.resolve("hearthlark_table_module"))) {
            module = entry();
            return module;
        }
        tried.append(library.errorString());
    }
    error = tried.join(QLatin1Char('\n'));
    return nullptr;
}

} // namespace hl::host
