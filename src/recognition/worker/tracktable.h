#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QPointF>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// Follows the cards of the own table from one scan to the next: one track per card, named once
// recognition agrees with itself, and every change worth logging (a card played, tapped, moved to
// a zone, renamed) reported as a TrackEvent. Driven by the recognition worker's scans and the
// user's corrections, one call at a time. Points and quads are in pixels of the scanned frame.
namespace hl::recognition {

// The zone of a normalized point among the player's play areas: the last zone area (graveyard,
// exile, command) holding it; else ignored inside an exclude or library area; else the table
// when there is no include area or one holds it, ignored otherwise. Edges count as inside.
[[nodiscard]] Zone zoneOfPoint(QPointF point, const std::vector<PlayArea>& areas);

// What recognition said about one track.
struct Identity {
    CardRef card;
    double margin = 0;
    bool confident = false;
};

// A track to identify, with its outline.
struct TrackQuad {
    int track = 0;
    Quad quad{};
    friend bool operator==(const TrackQuad&, const TrackQuad&) = default;
};

class TrackTable {
public:
    static constexpr int kStableHits = 2;
    static constexpr int kStillScans = 2;
    static constexpr int kMaxMisses = 6;
    static constexpr int kTapConfirm = 2;
    static constexpr int kBaselineScans = 3;
    static constexpr int kVotes = 2;
    static constexpr int kAnnounceAfter = 10;
    static constexpr int kMaxAttempts = 20;
    static constexpr qint64 kMovedWindowMs = 15000;
    static constexpr double kMatchRadius = 0.6;
    static constexpr double kMinAspect = 0.55;
    static constexpr double kMaxAspect = 0.9;
    static constexpr int kIgnoreQuietScans = 10;
    static constexpr int kVerifyEvery = 8;
    static constexpr int kDoubtVotes = 2;
    static constexpr int kCorrectVotes = 3;
    static constexpr double kJump = 0.12;
    static constexpr int kDisturbWindow = 10;
    static constexpr double kTapDegrees = 55;
    static constexpr double kUntapDegrees = 35;

    using ZoneOf = std::function<Zone(QPointF pixel)>;

    // Forgets every track, left card, pending event and ignored spot; track numbers go on counting.
    void reset();
    // The play areas changed: hand-placed tracks stay, the others take the zone of their centre
    // and are dropped where it is ignored. Cards seen in the next scans count as already there.
    void refocus(const ZoneOf& zoneOf);
    // One scan's detections with their zones (same length), at time nowMs.
    void update(const std::vector<Quad>& quads, qint64 nowMs, const std::vector<Zone>& zones);

    // Unnamed tracks ready to be identified, fewest attempts first, at most k.
    [[nodiscard]] std::vector<TrackQuad> pending(int k) const;
    // The named track whose identity is due for a check, if any.
    [[nodiscard]] std::optional<TrackQuad> toVerify() const;
    // A recognition result for a track (unknown tracks are ignored).
    void identify(int track, const Identity& identity);

    // The changes noticed since the last call.
    [[nodiscard]] std::vector<TrackEvent> drain();
    // The tracks seen in at least two scans, in creation order (quads in pixels).
    [[nodiscard]] std::vector<BoardEntry> board() const;

    // The user's corrections.
    [[nodiscard]] std::optional<BoardEntry> at(QPointF point) const;
    bool label(QPointF point, const CardRef& card);
    bool rename(int track, const CardRef& card);
    int add(const Quad& quad, const std::optional<CardRef>& card);
    bool setTapped(int track, bool tapped);
    bool remove(int track);

    [[nodiscard]] int scans() const { return m_scans; }

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 4;

    struct Measurement {
        Quad quad{};
        QPointF center;
        double longSide = 0;
        double shortSide = 0;
        double angle = 0; // lean of the long side from the vertical, degrees
        Zone zone = Zone::Table;
    };
    struct Vote {
        QString cardId;
        Identity best;
        int count = 0;
    };
    struct Doubt {
        Identity identity;
        int count = 0;
    };
    struct Track : Measurement {
        int id = 0;
        int hits = 0;
        int misses = 0;
        int still = 0;
        bool tapped = false;
        int flip = 0;
        std::vector<Vote> votes; // in the order the card ids first voted
        std::optional<Identity> guess;
        std::optional<Identity> named;
        int attempts = 0;
        bool known = false;
        bool announced = false;
        bool manual = false;
        bool covered = false;
        qint64 verifiedAt = 0;
        std::optional<Doubt> doubt;
        qint64 disturbedAt = kNever;
        bool corrected = false;
    };
    struct Left {
        QString cardId;
        qint64 at = 0;
    };
    struct IgnoredSpot {
        Quad quad{};
        int quiet = 0;
    };

    static Measurement measure(const Quad& quad, Zone zone);
    Track* find(int id);
    [[nodiscard]] const Track* choose(QPointF point) const;
    [[nodiscard]] BoardEntry entryOf(const Track& track) const;
    Track newTrack(const Measurement& m, int hits, bool known, bool manual);
    void observe(Track& track, const Measurement& m);
    void announce(Track& track, const std::optional<CardRef>& card);
    // When a named, unseen track holds the card that the newly named track `trackId` shows, that
    // track is dropped and the new one takes its place, reporting only a change of zone; false
    // when there is none.
    bool tookOverMoved(int trackId, const CardRef& card);
    void announceZone(Track& track, const std::optional<CardRef>& card);
    void recheck(Track& track, const Identity& identity);
    void correct(Track& track, const Identity& identity);
    void resolve(int trackId, const Identity& identity);
    void report(TrackEvent::Kind kind, const std::optional<CardRef>& card);
    void reportTap(const Track& track);
    // Removes the card id from the recently left cards; true when it was there.
    bool takeLeft(const QString& cardId);

    std::vector<Track> m_tracks;
    int m_nextId = 1;
    int m_scans = 0;
    int m_baselineUntil = kBaselineScans;
    qint64 m_now = 0;
    std::vector<Left> m_recentlyLeft;
    std::vector<TrackEvent> m_events;
    std::vector<IgnoredSpot> m_ignored;
};

} // namespace hl::recognition
