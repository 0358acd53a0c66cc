// Feeds arbitrary bytes to a GameDocument as a private card message from a peer, and as a whole
// channel message of any type. Nothing may crash; at most one private line appears, always by
// the sending peer, at the receiver's time; the same message with an id twice adds nothing; nothing
// received this way touches the shared document unless it is a document update.
#include "core/clock.h"
#include "core/json.h"
#include "game/gamedocument.h"
#include "game/mesh.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace hl::game;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class SilentMesh final : public hl::game::Mesh {
public:
    void send(const QString&, const QByteArray&) override { }
    void broadcast(const QByteArray&) override { }
    void ban(const QString&) override { }
    [[nodiscard]] qsizetype maxMessageBytes() const override { return 1 << 20; }
};

void deliver(SilentMesh& mesh, const QByteArray& message)
{
    mesh.dataReceived.emit(hl::game::MeshMessage{QStringLiteral("peer"), message});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("hearthlark.game.warning=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    hl::ManualClock clock;
    SilentMesh mesh;
    GameDocument doc(mesh, QStringLiteral("me"), QStringLiteral("Me"), clock);
    mesh.joined.emit(QStringList());
    const QByteArray state = doc.document().encodeState();

    const QByteArray message = QByteArray(1, GameDocument::kPrivateCardMessage) + bytes;
    deliver(mesh, message);
    const auto after = doc.getSnapshot();
    check(after->log.size() <= 1);
    if (after->log.size() == 1) {
        const LogEntry& line = after->log[0];
        check(line.isPrivate);
        check(line.by() == QStringLiteral("peer"));
        check(line.t == double(clock.nowMs()));
        check(line.event->kind == EventKind::Card);
        check(line.event->name.has_value());
    }
    check(doc.document().encodeState() == state);
    // Without an id of its own, a message is given a new one each time it arrives.
    const auto parsed = hl::parseJsonText(bytes);
    const bool hasId = parsed && parsed->toObject().value(QStringLiteral("id")).isString();
    deliver(mesh, message);
    const qsizetype again = doc.getSnapshot()->log.size();
    check(hasId || after->log.isEmpty() ? again == after->log.size() : again == after->log.size() + 1);

    // The same bytes as a whole message: whatever its type byte says.
    deliver(mesh, bytes);
    if (bytes.isEmpty() || bytes.at(0) != GameDocument::kUpdateMessage)
        check(doc.document().encodeState() == state);
    doc.forgetPrivate(after->log.isEmpty() ? QString() : after->log[0].id());
    return 0;
}
