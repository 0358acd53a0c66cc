// Feeds arbitrary bytes to the identify message parser and, as a peer's channel message, to a
// vision service that waits for an answer from that peer. Nothing may crash; what parses encodes
// and parses again to the same bytes; a request from a peer only ever gets answers with its id,
// and nothing another peer sends reaches the waiting request.
#include "core/channeltypes.h"
#include "core/clock.h"
#include "game/mesh.h"
#include "recognition/peermessage.h"
#include "recognition/recognitionclient.h"
#include "recognition/visionservice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace hl::recognition;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class Wire final : public hl::game::Mesh {
public:
    void send(const QString& peer, const QByteArray& bytes) override { sent.append({peer, bytes}); }
    void broadcast(const QByteArray&) override { }
    void ban(const QString&) override { }
    [[nodiscard]] qsizetype maxMessageBytes() const override { return 1 << 20; }
    QList<std::pair<QString, QByteArray>> sent;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto parsed = parsePeerMessage(bytes)) {
        const QByteArray encoded = encodePeerMessage(*parsed);
        check(encoded.at(0) == hl::channelTypeByte(hl::ChannelType::Identify));
        const auto again = parsePeerMessage(encoded.mid(1));
        check(again.has_value() && encodePeerMessage(*again) == encoded);
    }

    Wire wire;
    hl::ManualClock clock;
    // No worker and no camera: every request from a peer is answered at once with a failure.
    RecognitionClient client(QUrl(QStringLiteral("http://127.0.0.1:9/models/")), {});
    VisionService vision({wire, client, QStringLiteral("me"), [] { return nullptr; }, [] { return std::nullopt; }, clock});
    int answers = 0;
    vision.identify(QStringLiteral("owner"), QPointF(0.5, 0.5), {}, std::nullopt,
                    [&](const Outcome<IdentifyResult>&) { ++answers; });
    check(wire.sent.size() == 1);
    const QByteArray message = hl::channelTypeByte(hl::ChannelType::Identify) + bytes;
    wire.dataReceived.emit({QStringLiteral("other"), message});
    check(answers == 0);
    wire.dataReceived.emit({QStringLiteral("owner"), message});
    check(answers <= 1);
    const auto parsed = parsePeerMessage(bytes);
    for (qsizetype i = 1; i < wire.sent.size(); ++i) {
        const auto reply = parsePeerMessage(wire.sent[i].second.mid(1));
        check(reply.has_value());
        check(parsed && std::visit([](const auto& m) { return m.id; }, *reply)
                            == std::visit([](const auto& m) { return m.id; }, *parsed));
    }
    clock.advance(VisionService::kIdentifyTimeoutMs);
    check(answers == 1);
    return 0;
}
