/*
 * Routes identify and edit requests either to the local recognition client or, as a message with a
 * fresh id, to another player over the mesh. Remote requests wait in a map under that id until an
 * answer, a timeout or dispose removes the entry and calls its callback. Incoming requests run on
 * the local client and their outcome is sent back under the sender's id; the other messages are
 * matched against the waiting entries. An entry leaves its map before its final callback runs, so
 * the callback may start new requests and is not called twice.
 */
#include "recognition/visionservice.h"

#include "core/channeltypes.h"
#include "game/mesh.h"
#include "media/videotrack.h"
#include "recognition/recognitionclient.h"

#include <QUuid>

namespace hl::recognition {

namespace {

QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

VisionService::VisionService(Parts parts) : m_parts(std::move(parts))
{
    m_subscriptions += m_parts.mesh.dataReceived.on([this](const game::MeshMessage& message) { onData(message); });
}

VisionService::~VisionService()
{
    // Callers still waiting get their failure here if dispose was not called before.
    dispose();
}

void VisionService::identify(const QString& owner, QPointF point, Progress progress, std::optional<Quad> quad,
                             Done<IdentifyResult> done)
{
    if (m_disposed) {
        done(Outcome<IdentifyResult>::failure(texts::leftTable()));
        return;
    }
    if (owner == m_parts.ownId) {
        identifyOwn(point, std::move(progress), quad, std::move(done));
        return;
    }
    // Outlines are drawn only on the own picture: the owner gets the point alone.
    const QString id = newRequestId();
    // The entry is complete and stored before the message is sent, so even an answer arriving
    // during the send would find it.
    WaitingIdentify waiting{owner, std::move(progress), std::move(done), 0};
    waiting.timer = m_parts.clock.callAfter(kIdentifyTimeoutMs, m_lifetime.guard([this, id] {
        // The timer holds the id and looks the entry up again, as an answer may have removed it.
        // Once the timeout has erased it, a late answer finds no entry and is dropped.
        const auto found = m_identifies.find(id);
        if (found == m_identifies.end())
            return;
        const Done<IdentifyResult> late = std::move(found->second.done);
        m_identifies.erase(found);
        late(Outcome<IdentifyResult>::failure(texts::noAnswer()));
    }));
    m_identifies.emplace(id, std::move(waiting));
    send(owner, PeerIdentify{id, point});
}

void VisionService::identifyOwn(QPointF point, Progress progress, std::optional<Quad> quad, Done<IdentifyResult> done)
{
    const std::shared_ptr<media::VideoTrack> track = m_parts.video ? m_parts.video() : nullptr;
    if (!track) {
        done(Outcome<IdentifyResult>::failure(texts::cameraOff()));
        return;
    }
    // The progress follows the client's status until the answer; the answer may come at once.
    auto off = std::make_shared<Unsubscribe>();
    // Shared between this call and the answer callback, because the subscription is made before
    // the request and must be ended by whichever answer arrives.
    if (progress) {
        *off = m_parts.client.status.on(progress);
        // Reports the present state at once, since the subscription covers just later changes.
        progress(m_parts.client.currentStatus());
    }
    m_parts.client.identify(track.get(), point, m_parts.deck ? m_parts.deck() : std::nullopt, quad,
                            [off, done = std::move(done)](const Outcome<IdentifyResult>& outcome) {
                                // Unsubscribing comes before done, so the caller gets no status
                                // after its result. The exchange empties the handle, which keeps
                                // it from being run again.
                                if (*off)
                                    std::exchange(*off, {})();
                                done(outcome);
                            });
}

void VisionService::edit(const QString& owner, const TrackingEdit& edit, std::function<void(bool)> done)
{
    if (m_disposed) {
        done(false);
        return;
    }
    if (owner == m_parts.ownId) {
        // An outcome without a value, as after a failure, counts as false. Edits on the own
        // tracker get no timeout here.
        m_parts.client.edit(edit, [done = std::move(done)](const Outcome<bool>& outcome) {
            done(outcome.value.value_or(false));
        });
        return;
    }
    const QString id = newRequestId();
    WaitingEdit waiting{owner, std::move(done), 0};
    waiting.timer = m_parts.clock.callAfter(kEditTimeoutMs, m_lifetime.guard([this, id] {
        const auto found = m_edits.find(id);
        if (found == m_edits.end())
            return;
        const auto late = std::move(found->second.done);
        m_edits.erase(found);
        late(false);
    }));
    m_edits.emplace(id, std::move(waiting));
    send(owner, PeerEdit{id, edit});
}

void VisionService::onData(const game::MeshMessage& message)
{
    // The first byte tells the channel type; messages of other types are left to their own
    // listeners, and the rest is parsed without that byte.
    if (message.data.isEmpty() || message.data.at(0) != channelTypeByte(ChannelType::Identify))
        return;
    const auto parsed = parsePeerMessage(message.data.mid(1));
    if (!parsed)
        return;
    const QString& from = message.from;
    if (const auto* request = std::get_if<PeerIdentify>(&*parsed)) {
        // Identify the card in a frame of the own camera, reporting the status on the way.
        const QString id = request->id;
        // The sender and the request id are captured by value, since the message is gone by the
        // time a later answer arrives. The guard ties both callbacks to m_lifetime, which dispose
        // closes.
        identifyOwn(
            request->point,
            m_lifetime.guard([this, from, id](const RecognitionStatus& status) { send(from, PeerIdentifyStatus{id, status}); }),
            std::nullopt, m_lifetime.guard([this, from, id](const Outcome<IdentifyResult>& outcome) {
                if (outcome.ok())
                    send(from, PeerIdentifyResult{id, *outcome.value});
                else
                    send(from, PeerIdentifyFailed{id, outcome.error});
            }));
        return;
    }
    if (const auto* request = std::get_if<PeerEdit>(&*parsed)) {
        const QString id = request->id;
        m_parts.client.edit(request->edit, m_lifetime.guard([this, from, id](const Outcome<bool>& outcome) {
            send(from, PeerEditResult{id, outcome.value.value_or(false)});
        }));
        return;
    }
    answerPeer(from, *parsed);
}

void VisionService::answerPeer(const QString& peer, const PeerMessage& message)
{
    if (const auto* answer = std::get_if<PeerEditResult>(&message)) {
        const auto found = m_edits.find(answer->id);
        // Edit answers have their own map, so they are handled before the identify lookup. An
        // unknown id means the wait is already over, and an answer from anyone but the asked
        // player leaves the entry waiting.
        if (found == m_edits.end() || found->second.owner != peer)
            return;
        WaitingEdit waiting = std::move(found->second);
        m_edits.erase(found);
        m_parts.clock.cancel(waiting.timer);
        waiting.done(answer->ok);
        return;
    }
    const QString id = std::visit([](const auto& m) { return m.id; }, message);
    const auto found = m_identifies.find(id);
    // Only the player asked answers a request.
    if (found == m_identifies.end() || found->second.owner != peer)
        return;
    if (const auto* status = std::get_if<PeerIdentifyStatus>(&message)) {
        // Progress does not extend the wait.
        if (found->second.progress)
            found->second.progress(status->status);
        return;
    }
    // Any message other than a status ends the wait: the entry is taken out and its timer
    // cancelled before the callback runs.
    WaitingIdentify waiting = std::move(found->second);
    m_identifies.erase(found);
    m_parts.clock.cancel(waiting.timer);
    if (const auto* result = std::get_if<PeerIdentifyResult>(&message))
        waiting.done(Outcome<IdentifyResult>::success(result->result));
    else if (const auto* failed = std::get_if<PeerIdentifyFailed>(&message))
        waiting.done(Outcome<IdentifyResult>::failure(failed->error));
    else
        waiting.done(Outcome<IdentifyResult>::failure(texts::noAnswer()));
}

void VisionService::send(const QString& peer, const PeerMessage& message)
{
    if (!m_disposed)
        m_parts.mesh.send(peer, encodePeerMessage(message));
}

void VisionService::dispose()
{
    if (m_disposed)
        return;
    // Set before any callback runs, so an identify or edit started from one is refused at once
    // instead of being added to the maps.
    m_disposed = true;
    m_subscriptions.clear();
    // Both maps are emptied first and the callbacks run over local copies, so nothing they call
    // can change the containers being looped over.
    auto identifies = std::exchange(m_identifies, {});
    auto edits = std::exchange(m_edits, {});
    for (auto& [id, waiting] : identifies) {
        m_parts.clock.cancel(waiting.timer);
        waiting.done(Outcome<IdentifyResult>::failure(texts::leftTable()));
    }
    for (auto& [id, waiting] : edits) {
        m_parts.clock.cancel(waiting.timer);
        waiting.done(false);
    }
    m_lifetime.close();
}

} // namespace hl::recognition
