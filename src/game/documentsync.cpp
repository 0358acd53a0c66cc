/*
 * Turns document changes into mesh messages and mesh messages into document changes. Local
 * transactions are broadcast at once. A change applied by receive() comes back through
 * documentChanged(), which notes its sender and plans a round on the single timer. The round sends
 * this replica's state vector to the peers picked by asks() and then forgets the noted senders.
 */
#include "game/documentsync.h"

#include <QLoggingCategory>

#include <algorithm>

namespace hl::game {

namespace {

Q_LOGGING_CATEGORY(lcSync, "hearthlark.game")

const QString kRemote = QStringLiteral("remote");

QByteArray envelope(char type, const QByteArray& payload)
{
    QByteArray message;
    message.reserve(payload.size() + 1);
    message.append(type);
    message.append(payload);
    return message;
}

} // namespace

DocumentSync::DocumentSync(crdt::Document& doc, Mesh& mesh, Clock& clock) : m_doc(doc), m_mesh(mesh), m_clock(clock) { }

DocumentSync::~DocumentSync()
{
    stop();
}

void DocumentSync::channelOpened(const QString& peerId)
{
    if (m_stopped)
        return;
    m_peers.insert(peerId);
    // Both ends of a new channel send everything they have, which repairs whatever either
    // missed while they were apart.
    sendParts(peerId, m_doc.encodeStateParts(maxUpdateBytes()));
}

bool DocumentSync::receive(const MeshMessage& message)
{
    if (m_stopped || message.data.isEmpty())
        return false;
    const char type = message.data.at(0);
    if (type == kUpdateMessage) {
        m_peers.insert(message.from);
        // documentChanged() reads this name while apply() runs, so it has to be set before the
        // call and cleared after it.
        m_applyingFrom = message.from;
        const crdt::ApplyResult result = m_doc.apply(message.data.mid(1), kRemote);
        m_applyingFrom.clear();
        if (!result.ok())
            qCWarning(lcSync).noquote() << "update from" << message.from
                                        << "refused:" << crdt::updateErrorText(result.error);
        // A refused update still counts as a document update for the caller.
        return true;
    }
    if (type == kStateVectorMessage) {
        m_peers.insert(message.from);
        answer(message.from, message.data.mid(1));
    }
    return false;
}

void DocumentSync::answer(const QString& peerId, const QByteArray& payload)
{
    crdt::StateVector theirs;
    // The first payload byte holds the flags, so an empty payload has nothing to slice and is
    // reported as truncated.
    const crdt::UpdateError error = payload.isEmpty() ? crdt::UpdateError::Truncated
                                                      : crdt::StateVector::decode(QByteArrayView(payload).sliced(1), theirs);
    if (error != crdt::UpdateError::None) {
        qCWarning(lcSync).noquote() << "state vector from" << peerId << "refused:" << crdt::updateErrorText(error);
        return;
    }
    sendParts(peerId, m_doc.encodeDiff(theirs, maxUpdateBytes()));
    // The vector sent back carries no ask-back flag, which ends the exchange after one reply each
    // way.
    if ((payload.at(0) & kAskBack) && !m_doc.stateVector().includes(theirs))
        m_mesh.send(peerId, stateVectorMessage(false));
}

void DocumentSync::documentChanged(const crdt::UpdateEvent& event)
{
    if (m_stopped)
        return;
    if (event.isLocal()) {
        m_mesh.broadcast(envelope(kUpdateMessage, event.update()));
        return;
    }
    m_sources.insert(m_applyingFrom);
    m_retryDelayMs = kRoundDelayMs;
    if (event.heldBack())
        schedule(kHeldDelayMs);
    else if (wantsRound(false))
        schedule(kRoundDelayMs);
}

QByteArray DocumentSync::stateVectorMessage(bool askBack) const
{
    QByteArray message;
    message.append(kStateVectorMessage);
    message.append(askBack ? kAskBack : char(0));
    message.append(m_doc.stateVector().encode());
    return message;
}

void DocumentSync::sendParts(const QString& peerId, const std::vector<QByteArray>& parts)
{
    for (const QByteArray& part : parts)
        m_mesh.send(peerId, envelope(kUpdateMessage, part));
}

void DocumentSync::schedule(qint64 delayMs)
{
    // A timer due sooner stands and a later one is replaced: with a round due in 2000 ms, a held
    // item pulls it forward to 300 ms.
    const qint64 due = m_clock.nowMs() + delayMs;
    if (m_timer != 0) {
        if (m_timerDue <= due)
            return;
        m_clock.cancel(m_timer);
    }
    m_timerDue = due;
    m_timer = m_clock.callAfter(delayMs, [this] {
        // Cleared before round(), which may schedule again: with the old id and its past due time
        // still set, schedule() would return without starting a timer.
        m_timer = 0;
        round();
    });
}

// With peers A and B and changes from A alone, only B is asked. Once both have sent something,
// both are asked, as neither is known to have the other's changes.
bool DocumentSync::asks(const QString& peer, bool holding) const
{
    // The sender of every change since the last round has them all.
    return holding || m_sources.size() > 1 || (m_sources.size() == 1 && !m_sources.contains(peer));
}

bool DocumentSync::wantsRound(bool holding) const
{
    return std::any_of(m_peers.begin(), m_peers.end(), [&](const QString& peer) { return asks(peer, holding); });
}

void DocumentSync::round()
{
    const bool holding = m_doc.pendingCount() > 0;
    if (!wantsRound(holding))
        return;
    // An item that stays held back with nothing new arriving: ask less and less often.
    if (m_sources.isEmpty())
        m_retryDelayMs = std::min(m_retryDelayMs * 2, kMaxRetryDelayMs);
    const QByteArray message = stateVectorMessage(true);
    for (const QString& peer : std::as_const(m_peers))
        if (asks(peer, holding))
            m_mesh.send(peer, message);
    // Cleared after the loop, because asks() reads the senders for each peer.
    m_sources.clear();
    // Starting from 2000 ms, rounds without new changes wait 4000, 8000, 16000 and then 30000 ms.
    if (holding)
        schedule(m_retryDelayMs);
}

qsizetype DocumentSync::maxUpdateBytes() const
{
    // One byte is left for the type that envelope() puts in front.
    return m_mesh.maxMessageBytes() - 1;
}

void DocumentSync::stop()
{
    m_stopped = true;
    if (m_timer != 0) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
}

} // namespace hl::game
