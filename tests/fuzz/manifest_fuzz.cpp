// Reads arbitrary bytes as the models server's manifest: parsing must give a manifest whose sizes
// the worker can use without further checks, or an error text.
#include "recognition/worker/modelmanifest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hl::recognition;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const auto parsed = parseManifest(doc.object());
    if (const auto* error = std::get_if<QString>(&parsed)) {
        if (error->isEmpty())
            std::abort();
        return 0;
    }
    const ModelManifest& m = std::get<ModelManifest>(parsed);
    if (m.embedder.dim <= 0 || m.embedder.input.width() <= 0 || m.embedder.input.height() <= 0)
        std::abort();
    if (m.index.count < 0 || m.index.dim <= 0)
        std::abort();
    for (double c : m.embedder.crop) {
        if (!std::isfinite(c))
            std::abort();
    }
    if (m.detector && (m.detector->input.width() <= 0 || m.detector->input.height() <= 0))
        std::abort();
    return 0;
}
