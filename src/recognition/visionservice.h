#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "recognition/outcome.h"
#include "recognition/peermessage.h"
#include "recognition/worker/recognitiontypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace hl::game {
class Mesh;
struct MeshMessage;
} // namespace hl::game

namespace hl::media {
class VideoTrack;
}

namespace hl::recognition {

class RecognitionClient;

// Which card lies at a point of a player's picture. The own picture goes to the own recognition
// client; another player's goes to that player's program over the game channel, which identifies
// the card in a frame of its own camera and answers. Tracking corrections travel the same way.
// Also answers the other players' requests for the own picture. GUI thread.
class VisionService final : public Emitter {
public:
    static constexpr qint64 kIdentifyTimeoutMs = 120000;
    static constexpr qint64 kEditTimeoutMs = 10000;

    using Progress = std::function<void(const RecognitionStatus&)>;
    using VideoGetter = std::function<std::shared_ptr<media::VideoTrack>()>;
    using DeckGetter = std::function<std::optional<QStringList>()>;

    struct Parts {
        game::Mesh& mesh;
        RecognitionClient& client;
        QString ownId;
        VideoGetter video; // the own final camera picture, or none while the camera is off
        DeckGetter deck;   // the names recognition is limited to, or none
        Clock& clock;
    };

    explicit VisionService(Parts parts);
    ~VisionService() override;

    // The card at `point` of `owner`'s picture. `progress` receives the recognition status while
    // waiting; `quad` (a drawn outline) only applies to the own picture.
    void identify(const QString& owner, QPointF point, Progress progress, std::optional<Quad> quad,
                  Done<IdentifyResult> done);
    // The ok flag of that player's tracker; false when it does not answer in time.
    void edit(const QString& owner, const TrackingEdit& edit, std::function<void(bool)> done);

    // Stops listening; waiting identifications fail with "left the table", waiting edits get false.
    void dispose();

    [[nodiscard]] int waitingCount() const { return int(m_identifies.size() + m_edits.size()); }

private:
    struct WaitingIdentify {
        QString owner;
        Progress progress;
        Done<IdentifyResult> done;
        Clock::TimerId timer = 0;
    };
    struct WaitingEdit {
        QString owner;
        std::function<void(bool)> done;
        Clock::TimerId timer = 0;
    };

    void identifyOwn(QPointF point, Progress progress, std::optional<Quad> quad, Done<IdentifyResult> done);
    void onData(const game::MeshMessage& message);
    void answerPeer(const QString& peer, const PeerMessage& message);
    void send(const QString& peer, const PeerMessage& message);

    Parts m_parts;
    bool m_disposed = false;
    std::map<QString, WaitingIdentify> m_identifies;
    std::map<QString, WaitingEdit> m_edits;
    Subscriptions m_subscriptions;
    Lifetime m_lifetime;
};

} // namespace hl::recognition
