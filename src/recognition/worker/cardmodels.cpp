/*
 * Turns pictures into model input and the model's numbers back into results. Both classes fill a
 * flat float buffer plane by plane, run the model once with a shape matching that buffer, and
 * return either values or the problem as text.
 */
#include "recognition/worker/cardmodels.h"

#include "recognition/worker/straighten.h"

namespace hl::recognition {

Embedder::Embedder(std::unique_ptr<OnnxModel> model, QSize input, std::array<double, 4> crop, int dim)
    : m_model(std::move(model)), m_input(input), m_crop(crop), m_dim(dim)
{
}

std::variant<std::vector<float>, QString> Embedder::embed(const QImage& rgb, std::span<const Quad> quadsPx, int views) const
{
    const std::size_t plane = std::size_t(m_input.width()) * std::size_t(m_input.height());
    const std::size_t count = quadsPx.size() * std::size_t(views);
    std::vector<float> batch(count * 3 * plane);
    float* at = batch.data();
    // The block for quad q and view v starts at (q * views + v) * 3 * plane; with 2 views, the
    // turned picture of quad 1 is block 3.
    for (const Quad& quad : quadsPx)
        for (int view = 0; view < views; ++view, at += 3 * plane)
            straightenForEmbedding(rgb, quad, m_crop, m_input, view == 1, at);
    const std::array<std::int64_t, 4> shape{std::int64_t(count), 3, m_input.height(), m_input.width()};
    auto out = m_model->run(batch, shape);
    // A wrong length becomes an error here, so callers can slice the vectors by position; a failed
    // run skips this test and its text is returned as it is.
    if (const auto* values = std::get_if<std::vector<float>>(&out); values && values->size() != count * std::size_t(m_dim))
        return QStringLiteral("the recognition model gave %1 numbers for %2 pictures of %3").arg(values->size()).arg(count).arg(m_dim);
    return out;
}

Detector::Detector(std::unique_ptr<OnnxModel> model, QSize input) : m_model(std::move(model)), m_input(input) { }

std::variant<std::vector<Detection>, QString> Detector::detect(const QImage& rgb, double minScore) const
{
    // Filling and decoding must share this box, or corners would map back to the wrong picture
    // pixels.
    const Letterbox box = letterboxFor(rgb.size(), m_input);
    std::vector<float> input(3 * std::size_t(m_input.width()) * std::size_t(m_input.height()));
    fillLetterboxed(rgb, box, m_input, input.data());
    const std::array<std::int64_t, 4> shape{1, 3, m_input.height(), m_input.width()};
    auto out = m_model->run(input, shape);
    if (auto* error = std::get_if<QString>(&out))
        return std::move(*error);
    return decodeDetections(std::get<std::vector<float>>(out), box, minScore);
}

} // namespace hl::recognition
