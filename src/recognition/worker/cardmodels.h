#pragma once

#include "recognition/worker/cardgeometry.h"
#include "recognition/worker/onnxmodel.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <span>
#include <variant>
#include <vector>

// The two models the worker runs, each fed and read by its tensor contract.
namespace hl::recognition {

// The embedding model: [N, 3, Eh, Ew] straightened card pictures (RGB planes, 0 to 1) in,
// N vectors of `dim` values out.
class Embedder {
public:
    Embedder(std::unique_ptr<OnnxModel> model, QSize input, std::array<double, 4> crop, int dim);

    [[nodiscard]] int dim() const { return m_dim; }

    // For each quad (picture pixels) in order, `views` vectors one after another: view 0 the card
    // straightened, view 1 (when views is 2) the same card turned. One model run for the batch.
    [[nodiscard]] std::variant<std::vector<float>, QString> embed(const QImage& rgb, std::span<const Quad> quadsPx,
                                                                  int views) const;

private:
    std::unique_ptr<OnnxModel> m_model;
    QSize m_input;
    std::array<double, 4> m_crop;
    int m_dim;
};

// The card detector: the letterboxed picture [1, 3, Dh, Dw] in, groups of 7 numbers out.
class Detector {
public:
    Detector(std::unique_ptr<OnnxModel> model, QSize input);

    // The detections scoring at least minScore, in picture pixels, in the model's order.
    [[nodiscard]] std::variant<std::vector<Detection>, QString> detect(const QImage& rgb, double minScore) const;

private:
    std::unique_ptr<OnnxModel> m_model;
    QSize m_input;
};

} // namespace hl::recognition
