#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

// One ONNX Runtime session made from model bytes: one float input (the model's first input) in,
// the first output's values out. The ONNX Runtime headers stay inside onnxmodel.cpp.
namespace hl::recognition {

class OnnxModel {
public:
    // The label of the inference path sessions use ("CPU": there is no graphics-processor provider).
    [[nodiscard]] static QString backend();

    // The session, or ONNX Runtime's message when the bytes are not a model it can run.
    // `threads` is the most a single run may use; they sleep between runs.
    [[nodiscard]] static std::variant<std::unique_ptr<OnnxModel>, QString> create(const QByteArray& bytes, int threads = 1);
    ~OnnxModel();
    OnnxModel(const OnnxModel&) = delete;
    OnnxModel& operator=(const OnnxModel&) = delete;

    // Runs the model on `input` shaped `shape`; the first output's values (any shape, flattened), or
    // the error's message (also for an output that is not float).
    [[nodiscard]] std::variant<std::vector<float>, QString> run(std::span<const float> input,
                                                                std::span<const std::int64_t> shape) const;

private:
    struct Session;
    explicit OnnxModel(std::unique_ptr<Session> session);
    std::unique_ptr<Session> m_session;
};

} // namespace hl::recognition
