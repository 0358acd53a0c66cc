#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <variant>

// The models server's "manifest.json": the models' version and where the embedding model, the card
// index and (optionally) the card detector lie, with their SHA-256 digests (lower-case hex) and the
// sizes the program feeds them. Addresses are relative to the models address.
namespace hl::recognition {

struct ModelManifest {
    struct Embedder {
        QString file;
        QString sha256;
        int dim = 0;
        QSize input; // Ew x Eh
        std::array<double, 4> crop{0, 0, 1, 1}; // x0, y0, x1, y1 in card coordinates
    };
    struct Index {
        QString vectors;
        QString vectorsSha256;
        QString cards;
        QString cardsSha256;
        int count = 0;
        int dim = 0;
    };
    struct Detector {
        QString file;
        QString sha256;
        QSize input; // Dw x Dh
    };

    QString version;
    Embedder embedder;
    Index index;
    std::optional<Detector> detector;
};

// The manifest, or a text naming the first field that is missing or wrong
// (e.g. "manifest: embedder.dim is not a positive whole number").
[[nodiscard]] std::variant<ModelManifest, QString> parseManifest(const QJsonObject& json);

} // namespace hl::recognition
