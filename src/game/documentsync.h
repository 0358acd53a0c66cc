#pragma once

#include "core/channeltypes.h"
#include "core/clock.h"
#include "game/crdt/document.h"
#include "game/mesh.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace hl::game {

// Keeps one replica of the shared document in step with the other players' over the mesh's
// "game" channel. Its owner hands it the mesh's channel openings and messages and the document's
// update events; it sends and applies the document's messages:
//
// - type 0, a document update: each local transaction to every peer; the whole state to a peer
//   whose channel opens; the answer to a state vector. Received ones are applied.
// - type 3, a state vector: flags byte (bit 0: answer with your own vector too when you hold
//   something I lack), then the vector (crdt/statevector.h). Answered with a document update of
//   exactly what the sender lacks, in parts below the mesh's message bound.
//
// Anti-entropy. Updates reach only the peers they are sent to, and received ones are not passed
// on, so the last updates of a player who drops out may reach some players and not others. A
// replica whose document took in changes from a peer starts a round a few seconds later, and
// soon after it holds an item back for a missing predecessor: it sends its state vector to its
// other peers (to all of them while it holds items back); each answers with what the replica
// lacks and, when it lacks something itself, with its own vector. When all agree a round costs one
// short vector per peer and no answer. Local changes start no round: they go to every open peer
// directly, and the whole-state exchange at each channel opening repairs what a broken channel
// lost. So two players alone never need rounds.
//
// Whole states and answers larger than the mesh's bound go as several updates, each below it and
// applicable on its own.
//
// GUI thread only. Nothing is sent and no timer runs after stop().
class DocumentSync {
public:
    static constexpr char kUpdateMessage = channelTypeByte(ChannelType::DocumentUpdate);
    static constexpr char kStateVectorMessage = channelTypeByte(ChannelType::StateVector);
    static constexpr char kAskBack = 1;
    // A round this long after a received change, when no round is due earlier.
    static constexpr qint64 kRoundDelayMs = 2000;
    // A round this long after an item was held back, if it still is: updates of different
    // senders overtaking each other usually settle sooner.
    static constexpr qint64 kHeldDelayMs = 300;
    // Rounds for an item that stays held back (its predecessor may be lost with its author) back
    // off up to this delay.
    static constexpr qint64 kMaxRetryDelayMs = 30000;

    DocumentSync(crdt::Document& doc, Mesh& mesh, Clock& clock);
    ~DocumentSync();
    DocumentSync(const DocumentSync&) = delete;
    DocumentSync& operator=(const DocumentSync&) = delete;

    // A peer's channel opened: sends it the whole state.
    void channelOpened(const QString& peerId);
    // Handles a message of type 0 or 3 and ignores the rest. True when it was a document update.
    bool receive(const MeshMessage& message);
    // After every transaction of the document: sends local ones, plans rounds.
    void documentChanged(const crdt::UpdateEvent& event);
    void stop();

    // The message that opens a round with a peer.
    [[nodiscard]] QByteArray stateVectorMessage(bool askBack) const;

private:
    void answer(const QString& peerId, const QByteArray& payload);
    void sendParts(const QString& peerId, const std::vector<QByteArray>& parts);
    void schedule(qint64 delayMs);
    void round();
    // Whether a round asks this peer: when it is not the one sender of the changes since the
    // last round, or while items are held back.
    [[nodiscard]] bool asks(const QString& peer, bool holding) const;
    [[nodiscard]] bool wantsRound(bool holding) const;
    [[nodiscard]] qsizetype maxUpdateBytes() const;

    crdt::Document& m_doc;
    Mesh& m_mesh;
    Clock& m_clock;
    // Peers whose channel opened or who sent something; a peer that left stays (a vector sent
    // to a closed channel is dropped by the mesh).
    QSet<QString> m_peers;
    // The peer whose update is being applied, and the senders of changes since the last round.
    QString m_applyingFrom;
    QSet<QString> m_sources;
    qint64 m_retryDelayMs = kRoundDelayMs;
    Clock::TimerId m_timer = 0;
    qint64 m_timerDue = 0;
    bool m_stopped = false;
};

} // namespace hl::game
