/*
 * Runs a neural network on the CPU through ONNX Runtime. create builds a session from the model's
 * bytes and notes the names of its first input and output; run wraps the caller's floats as a
 * tensor, feeds it under those names and copies the result out. Both catch Ort::Exception and hand
 * its message back as the QString alternative.
 */
#include "recognition/worker/onnxmodel.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>

namespace hl::recognition {

namespace {

// Shared by the sessions and built on first use; ONNX Runtime needs it alive for as long as a
// session exists.
Ort::Env& environment()
{
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "hearthlark");
    return env;
}

} // namespace

struct OnnxModel::Session {
    // Empty until create moves the real session in.
    Ort::Session session{nullptr};
    std::string input;
    std::string output;
};

QString OnnxModel::backend()
{
    return QStringLiteral("CPU");
}

std::variant<std::unique_ptr<OnnxModel>, QString> OnnxModel::create(const QByteArray& bytes, int threads)
{
    try {
        Ort::SessionOptions options;
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // Threads that sleep between runs: a request every 33 ms would otherwise keep a core
        // spinning.
        options.SetIntraOpNumThreads(std::max(1, threads));
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        auto s = std::make_unique<Session>();
        s->session = Ort::Session(environment(), bytes.constData(), std::size_t(bytes.size()), options);
        if (s->session.GetInputCount() < 1 || s->session.GetOutputCount() < 1)
            return QStringLiteral("the model has no input or no output");
        Ort::AllocatorWithDefaultOptions allocator;
        // The returned name frees itself at the end of the statement, so it is copied into a
        // std::string.
        s->input = s->session.GetInputNameAllocated(0, allocator).get();
        s->output = s->session.GetOutputNameAllocated(0, allocator).get();
        // The constructor is private, which rules out std::make_unique here.
        return std::unique_ptr<OnnxModel>(new OnnxModel(std::move(s)));
    } catch (const Ort::Exception& e) {
        return QString::fromUtf8(e.what());
    }
}

OnnxModel::OnnxModel(std::unique_ptr<Session> session) : m_session(std::move(session)) { }
OnnxModel::~OnnxModel() = default;

std::variant<std::vector<float>, QString> OnnxModel::run(std::span<const float> input, std::span<const std::int64_t> shape) const
{
    try {
        // The tensor borrows the caller's floats, so `input` must stay alive until Run returns.
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // ONNX Runtime only reads the input; the API takes it as mutable.
        const Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, const_cast<float*>(input.data()), input.size(),
                                                                  shape.data(), shape.size());
        const char* inputName = m_session->input.c_str();
        const char* outputName = m_session->output.c_str();
        std::vector<Ort::Value> outputs = m_session->session.Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, &outputName, 1);
        const auto info = outputs.at(0).GetTensorTypeAndShapeInfo();
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
            return QStringLiteral("the model's output is not float");
        const float* values = outputs[0].GetTensorData<float>();
        // Copied because `outputs` frees the tensor on return.
        return std::vector<float>(values, values + info.GetElementCount());
    } catch (const Ort::Exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace hl::recognition
