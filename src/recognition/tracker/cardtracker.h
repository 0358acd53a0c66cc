#pragma once

#include "cards/manaanalysis.h"
#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "recognition/worker/recognitiontypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace hl::game {
class GameDocument;
}
namespace hl::media {
class VideoTrack;
}

namespace hl::recognition {

// What the tracker shows about itself: off, starting, watching (with the board's size, the scan's
// milliseconds and the cards given up on) or unavailable (with the reason).
struct TrackerStatus {
    enum class State { Off, Starting, Watching, Unavailable };
    State state = State::Off;
    int cards = 0;
    int ms = 0;
    int unnamed = 0;
    QString reason;
    friend bool operator==(const TrackerStatus&, const TrackerStatus&) = default;
};
[[nodiscard]] QJsonObject toJson(const TrackerStatus& status);

// The published form of one scan's board entry: names only for confident entries, quads rounded
// to multiples of 1/250, `covered` and `zone` only when they say something.
[[nodiscard]] QJsonObject trackedCard(const BoardEntry& entry);

// Watches the own table while card tracking is on: a scan of the own final picture about once a
// second (never two at a time), the changes the scan reports appended to the game log, cards in
// the command zone adopted as commanders, and the tracked board published when it changed.
// GUI thread.
class CardTracker : public Emitter {
public:
    using ScanAnswer = std::variant<ScanResult, QString>; // the scan's result, or the request's failure
    struct Dependencies {
        // The recognition client's status, its warm-up and its scan.
        std::function<RecognitionStatus()> status;
        std::function<void()> ensure;
        std::function<void(const std::shared_ptr<media::VideoTrack>& track, bool reset,
                           const std::vector<PlayArea>& areas, const std::optional<QStringList>& deck,
                           std::function<void(ScanAnswer)> done)>
            scan;
        // The own final video track, the play areas of the current camera, the deck restriction.
        std::function<std::shared_ptr<media::VideoTrack>()> video;
        std::function<std::vector<PlayArea>()> areas;
        std::function<std::optional<QStringList>()> deck;
        // The untapped mana of a board (the card database looks cards up).
        std::function<void(const QJsonArray& board, std::function<void(cards::ManaSummary)> done)> mana;
    };

    static constexpr qint64 kIntervalMs = 1000;
    static constexpr qint64 kMinPauseMs = 200;

    CardTracker(Dependencies deps, game::GameDocument& document, Clock& clock);
    ~CardTracker() override;

    // Emitted only when the status changed.
    Event<TrackerStatus> statusChanged;

    void start();
    void stop();
    [[nodiscard]] const TrackerStatus& status() const { return m_status; }
    [[nodiscard]] bool running() const { return m_running; }

private:
    void tick();
    // One scan step; `finished` runs when it is over (at once when there was nothing to scan).
    void scanOnce(std::function<void()> finished);
    void apply(const ScanResult& result);
    void adoptCommander(const CardRef& card);
    void publish(const ScanResult& result, std::function<void()> finished);
    void setStatus(TrackerStatus status);

    Dependencies m_deps;
    game::GameDocument& m_document;
    Clock& m_clock;
    bool m_running = false;
    quint64 m_session = 0; // counts starts, so answers from before a stop are dropped
    std::optional<Clock::TimerId> m_timer;
    std::weak_ptr<media::VideoTrack> m_lastTrack; // a new track resets the track table
    QString m_published;
    TrackerStatus m_status;
    Lifetime m_lifetime; // last: closes first
};

} // namespace hl::recognition
