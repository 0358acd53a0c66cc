// Request heads as any client may send them, the file lookup behind them (nothing may resolve
// outside the served folder) and byte ranges (a span always lies inside the file).
#include "server/httprequest.h"
#include "server/staticfiles.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = QDir::currentPath();
    static const hl::server::StaticFiles files = [] {
        hl::server::StaticFiles f;
        f.mount(QStringLiteral("/models/"), folder);
        return f;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = hl::server::requestHeadEnd(input);
    if (end > 0)
        (void)hl::server::parseRequestHead(input.left(end));
    const auto range = hl::server::parseRange(input, 1000);
    if (range.kind == hl::server::RangeAnswer::Kind::Part
        && (range.range.first < 0 || range.range.last >= 1000 || range.range.first > range.range.last))
        std::abort();
    const auto found = files.resolve("/models/" + input);
    if (found.outcome == hl::server::StaticFiles::Outcome::Found
        && !found.filePath.startsWith(QFileInfo(folder).canonicalFilePath() + '/'))
        std::abort();
    return 0;
}
