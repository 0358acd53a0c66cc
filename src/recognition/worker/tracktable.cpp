/*
 * Turns each scan's card outlines into lasting tracks and into the events drained by the caller. A
 * scan goes through update, which pairs outlines with tracks, ages the unseen ones and starts new
 * ones. The caller then takes work from pending or toVerify and hands readings to identify, which
 * votes on a first name or, once there is one, passes the reading to recheck. The known flag
 * decides whether a track is still to be announced, and m_recentlyLeft keeps a briefly lifted card
 * from being announced twice. Methods hold pointers into m_tracks, so erasing or adding tracks
 * invalidates them.
 */
#include "recognition/worker/tracktable.h"

#include "recognition/worker/cardgeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace hl::recognition {

namespace {

// Edges count as inside. A rect of negative width or height holds no point, because both
// comparisons on that axis can't be true.
bool rectHolds(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

bool isZoneMode(PlayArea::Mode mode)
{
    return mode == PlayArea::Mode::Graveyard || mode == PlayArea::Mode::Exile || mode == PlayArea::Mode::Command;
}

// zoneOfPoint calls this only for modes that pass isZoneMode, so a new zone mode has to be added
// to both; here alone, it would never be reached.
Zone zoneOfMode(PlayArea::Mode mode)
{
    switch (mode) {
    case PlayArea::Mode::Graveyard:
        return Zone::Graveyard;
    case PlayArea::Mode::Exile:
        return Zone::Exile;
    case PlayArea::Mode::Command:
        return Zone::Command;
    default:
        return Zone::Table;
    }
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Returns a copy, so a caller can keep the earlier card while it overwrites the track's name.
std::optional<CardRef> cardOf(const std::optional<Identity>& identity)
{
    return identity ? std::optional<CardRef>(identity->card) : std::nullopt;
}

} // namespace

Zone zoneOfPoint(QPointF point, const std::vector<PlayArea>& areas)
{
    // Zone areas are tried first and from the back, so a graveyard drawn inside an exclude area
    // still counts as graveyard, and the later of two overlapping zones wins.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        if (isZoneMode(it->mode) && rectHolds(it->rect, point))
            return zoneOfMode(it->mode);
    }
    bool anyInclude = false;
    bool included = false;
    for (const PlayArea& area : areas) {
        const bool holds = rectHolds(area.rect, point);
        // Returns at once, so exclusion beats an include area holding the same point, whichever
        // comes first in the list.
        if (holds && (area.mode == PlayArea::Mode::Exclude || area.mode == PlayArea::Mode::Library))
            return Zone::Ignored;
        if (area.mode == PlayArea::Mode::Include) {
            anyInclude = true;
            included = included || holds;
        }
    }
    return !anyInclude || included ? Zone::Table : Zone::Ignored;
}

// Measures two adjacent sides only, taking opposite sides as equal. Corners must follow the
// outline in order, but may start anywhere and run either way.
TrackTable::Measurement TrackTable::measure(const Quad& quad, Zone zone)
{
    Measurement m;
    m.quad = quad;
    m.center = (quad[0] + quad[1] + quad[2] + quad[3]) / 4.0;
    const QPointF side1 = quad[1] - quad[0];
    const QPointF side2 = quad[2] - quad[1];
    const double len1 = std::hypot(side1.x(), side1.y());
    const double len2 = std::hypot(side2.x(), side2.y());
    const QPointF longer = len1 >= len2 ? side1 : side2;
    m.longSide = std::max(len1, len2);
    m.shortSide = std::min(len1, len2);
    // The absolute values fold the lean into 0 to 90 degrees: a long side of (0, 88) gives 0, (88,
    // 0) gives 90 and (50, 50) gives 45, whichever end comes first.
    m.angle = std::atan2(std::abs(longer.x()), std::abs(longer.y())) * 180.0 / M_PI;
    m.zone = zone;
    return m;
}

// With the scan count back at 0, scans 1 to 3 form a new baseline whose cards are taken as already
// there.
void TrackTable::reset()
{
    m_tracks.clear();
    m_recentlyLeft.clear();
    m_events.clear();
    m_ignored.clear();
    m_scans = 0;
    m_baselineUntil = kBaselineScans;
}

void TrackTable::refocus(const ZoneOf& zoneOf)
{
    std::vector<Track> kept;
    for (Track& track : m_tracks) {
        if (!track.manual) {
            // The zone is written directly, not through observe, so redrawing the areas reports no
            // card as moved. Dropped tracks don't enter m_recentlyLeft either.
            track.zone = zoneOf(track.center);
            if (track.zone == Zone::Ignored)
                continue;
        }
        kept.push_back(std::move(track));
    }
    m_tracks = std::move(kept);
    // At scan 20 this makes scans 21 to 23 a baseline, so cards that new areas bring into view
    // aren't announced as played.
    m_baselineUntil = m_scans + kBaselineScans;
}

void TrackTable::update(const std::vector<Quad>& quads, qint64 nowMs, const std::vector<Zone>& zones)
{
    m_now = nowMs;
    ++m_scans;
    // Every spot ages first and a detection inside it sets it back to 0, so quiet counts the scans
    // in a row without one. A spot goes at the eleventh.
    for (IgnoredSpot& spot : m_ignored)
        ++spot.quiet;

    std::vector<Measurement> measurements;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Measurement m = measure(quads[i], i < zones.size() ? zones[i] : Zone::Table);
        // Drops collapsed outlines before the division below.
        if (m.longSide <= 0)
            continue;
        const double aspect = m.shortSide / m.longSide;
        // Outlines too slim or too square for a card are dropped: 70 by 100 gives 0.7 and stays,
        // 50 by 100 gives 0.5 and goes.
        if (aspect < kMinAspect || aspect > kMaxAspect)
            continue;
        bool inSpot = false;
        for (IgnoredSpot& spot : m_ignored) {
            if (quadContains(spot.quad, m.center)) {
                spot.quiet = 0;
                inSpot = true;
            }
        }
        if (!inSpot)
            measurements.push_back(m);
    }
    std::erase_if(m_ignored, [](const IgnoredSpot& spot) { return spot.quiet > kIgnoreQuietScans; });

    struct Pair {
        double distance;
        std::size_t track;
        std::size_t measurement;
    };
    std::vector<Pair> pairs;
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        for (std::size_t m = 0; m < measurements.size(); ++m) {
            const double d = distance(m_tracks[t].center, measurements[m].center);
            // The reach grows with card size: with a longer side of 100 pixels, centres must be
            // less than 60 apart.
            if (d < kMatchRadius * std::max(m_tracks[t].longSide, measurements[m].longSide))
                pairs.push_back({d, t, m});
        }
    }
    // Nearest pairs are settled first, so a track can't take an outline that lies closer to
    // another free track. On equal distances the stable sort favours the track earlier in
    // m_tracks, such as the top card over the copy that resolve appends with the same centre.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<bool> trackMatched(m_tracks.size(), false);
    std::vector<bool> measurementMatched(measurements.size(), false);
    for (const Pair& pair : pairs) {
        if (trackMatched[pair.track] || measurementMatched[pair.measurement])
            continue;
        trackMatched[pair.track] = true;
        measurementMatched[pair.measurement] = true;
        observe(m_tracks[pair.track], measurements[pair.measurement]);
    }

    // Expired entries go before this scan's departures are added, so a new one lasts until an
    // update at least 15 seconds later.
    std::erase_if(m_recentlyLeft, [nowMs](const Left& left) { return nowMs - left.at >= kMovedWindowMs; });

    std::vector<Track> kept;
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        Track& track = m_tracks[t];
        if (!trackMatched[t] && !track.manual) {
            // Losing sight of a card opens the window in which recheck may read a different name
            // as a new card on top rather than a misreading.
            track.disturbedAt = m_scans;
            const bool covered = std::any_of(measurements.begin(), measurements.end(),
                                             [&](const Measurement& m) { return quadContains(m.quad, track.center); });
            // A centre inside any outline of this scan means another card lies over this one.
            // Misses return to 0, so a covered track doesn't expire however long it stays hidden.
            if (covered) {
                track.covered = true;
                track.misses = 0;
            } else {
                track.covered = false;
                // Six misses in a row are tolerated; the seventh drops the track. Hand-placed
                // tracks skip this block and don't expire.
                if (++track.misses > kMaxMisses) {
                    // Only a named, stable card on the table is remembered, so that identify can
                    // stay silent if it returns soon.
                    if (track.named && track.hits >= kStableHits && track.zone == Zone::Table)
                        m_recentlyLeft.push_back({track.named->card.id, nowMs});
                    continue;
                }
            }
        }
        kept.push_back(std::move(track));
    }
    m_tracks = std::move(kept);

    // New tracks are added last because trackMatched and the pairs refer to positions in the old
    // m_tracks.
    for (std::size_t m = 0; m < measurements.size(); ++m) {
        if (!measurementMatched[m])
            m_tracks.push_back(newTrack(measurements[m], 1, m_scans <= m_baselineUntil, false));
    }
}

// A known track is not announced when it gets its name. A manual one starts with enough still
// scans for pending to offer it at once.
TrackTable::Track TrackTable::newTrack(const Measurement& m, int hits, bool known, bool manual)
{
    Track track;
    // Assigns only the measured base part; the tracking state keeps its defaults.
    static_cast<Measurement&>(track) = m;
    track.id = m_nextId++;
    track.hits = hits;
    track.still = manual ? kStillScans : 0;
    track.tapped = m.angle > kTapDegrees;
    track.known = known;
    track.manual = manual;
    track.verifiedAt = m_scans;
    return track;
}

void TrackTable::observe(Track& track, const Measurement& m)
{
    // Jump and old zone must be read before the measurement overwrites them. The jump is a share
    // of the longer side: for 100 pixels, moving more than 12 counts as a disturbance.
    const double jump = distance(track.center, m.center) / std::max(track.longSide, m.longSide);
    const Zone oldZone = track.zone;
    static_cast<Measurement&>(track) = m;
    ++track.hits;
    track.misses = 0;
    track.covered = false;
    if (jump > kJump) {
        track.still = 0;
        track.disturbedAt = m_scans;
        if (track.named)
            track.verifiedAt = kNever;
    } else {
        ++track.still;
    }
    // Tracks not yet known are left out, because identify announces them in whatever zone they
    // have by then.
    if (track.zone != oldZone && track.known) {
        track.flip = 0;
        if (track.zone == Zone::Table)
            announce(track, cardOf(track.named));
        else
            announceZone(track, cardOf(track.named));
    }
    if (track.zone == Zone::Table) {
        // The two limits keep a card near the diagonal from flickering: at 45 degrees an untapped
        // card stays untapped (not above 55) and a tapped one stays tapped (above 35). A change
        // must also hold for two scans in a row.
        const bool looksTapped = track.angle > (track.tapped ? kUntapDegrees : kTapDegrees);
        if (looksTapped == track.tapped) {
            track.flip = 0;
        } else if (++track.flip >= kTapConfirm) {
            track.tapped = !track.tapped;
            track.flip = 0;
            if (track.known && m_scans > kBaselineScans)
                reportTap(track);
        }
    }
}

// A detected card qualifies at its third sighting at the earliest, since still starts at 0 and
// grows with each calm match. Sorting by attempts keeps one unreadable card from holding up the
// rest.
std::vector<TrackQuad> TrackTable::pending(int k) const
{
    std::vector<const Track*> ready;
    for (const Track& track : m_tracks) {
        if (track.hits >= kStableHits && track.still >= kStillScans && track.misses == 0 && !track.covered &&
            !track.named && track.attempts < kMaxAttempts)
            ready.push_back(&track);
    }
    std::stable_sort(ready.begin(), ready.end(), [](const Track* a, const Track* b) {
        return a->attempts != b->attempts ? a->attempts < b->attempts : a->id < b->id;
    });
    std::vector<TrackQuad> out;
    for (const Track* track : ready) {
        if (static_cast<int>(out.size()) >= k)
            break;
        out.push_back({track->id, track->quad});
    }
    return out;
}

// Doubted tracks are due at once and come first; the others wait 8 scans, the longest unchecked
// leading. Nothing is marked here, so the same track is returned until identify records a reading
// or its state changes.
std::optional<TrackQuad> TrackTable::toVerify() const
{
    const Track* best = nullptr;
    for (const Track& track : m_tracks) {
        if (!track.named || track.manual || track.covered || track.misses > 0 || track.hits < kStableHits)
            continue;
        if (!track.doubt && m_scans - track.verifiedAt < kVerifyEvery)
            continue;
        if (!best || (track.doubt.has_value() && !best->doubt.has_value()) ||
            (track.doubt.has_value() == best->doubt.has_value() && track.verifiedAt < best->verifiedAt))
            best = &track;
    }
    if (!best)
        return std::nullopt;
    return TrackQuad{best->id, best->quad};
}

void TrackTable::identify(int trackId, const Identity& identity)
{
    Track* track = find(trackId);
    if (!track)
        return;
    if (track->named) {
        recheck(*track, identity);
        return;
    }
    ++track->attempts;
    // Keeps the reading with the widest margin, confident or not, for the board to show until
    // there is a name.
    if (!track->guess || identity.margin > track->guess->margin)
        track->guess = identity;
    if (identity.confident) {
        auto vote = std::find_if(track->votes.begin(), track->votes.end(),
                                 [&](const Vote& v) { return v.cardId == identity.card.id; });
        if (vote == track->votes.end()) {
            track->votes.push_back({identity.card.id, identity, 1});
        } else {
            ++vote->count;
            if (identity.margin > vote->best.margin)
                vote->best = identity;
        }
        std::vector<const Vote*> order;
        for (const Vote& v : track->votes)
            order.push_back(&v);
        std::stable_sort(order.begin(), order.end(), [](const Vote* a, const Vote* b) { return a->count > b->count; });
        // A name needs two confident votes and a clear lead: readings A, B, A give 2 against 1 and
        // name A.
        if (order[0]->count >= kVotes && (order.size() < 2 || order[0]->count > order[1]->count)) {
            track->named = order[0]->best;
            // The card was already announced without a name, so the name follows as a rename with
            // no earlier card.
            if (track->announced)
                m_events.push_back({TrackEvent::Kind::Renamed, track->named->card, std::nullopt, Zone::Table});
        }
    }
    // Unnamed cards wait until the tenth attempt and are then announced without a card. Known
    // tracks stop here, so this announcement happens once.
    if (track->known || (!track->named && track->attempts < kAnnounceAfter))
        return;
    track->known = true;
    const std::optional<CardRef> card = cardOf(track->named);
    // On true, tookOverMoved has erased from m_tracks and the track pointer no longer holds; on
    // false nothing moved and it may still be used.
    if (card && tookOverMoved(trackId, *card))
        return;
    // Uses up the departure in any zone, but it silences only a return to the table; arriving in a
    // zone is still reported.
    const bool returned = card && takeLeft(card->id);
    if (track->zone == Zone::Table) {
        if (!returned)
            announce(*track, card);
    } else {
        announceZone(*track, card);
    }
}

bool TrackTable::tookOverMoved(int trackId, const CardRef& card)
{
    // The same card gone from sight (not covered) while its track is still kept: it was picked up
    // and put down here, so only a change of zone is news.
    const auto moved = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const Track& v) {
        // Covered tracks have no misses and so don't match. Names are compared rather than ids, so
        // another printing of the card matches too.
        return v.id != trackId && !v.manual && v.named && v.named->card.name == card.name && v.misses > 0;
    });
    if (moved == m_tracks.end())
        return false;
    const Zone from = moved->zone;
    const bool announced = moved->announced;
    const int movedId = moved->id;
    // Zone, flag and id are copied first, and the track is looked up again afterwards, because
    // erasing shifts the elements.
    std::erase_if(m_tracks, [movedId](const Track& t) { return t.id == movedId; });
    Track* track = find(trackId);
    track->announced = announced;
    if (track->zone == from)
        return true;
    if (track->zone == Zone::Table)
        announce(*track, card);
    else
        announceZone(*track, card);
    return true;
}

void TrackTable::announce(Track& track, const std::optional<CardRef>& card)
{
    track.announced = true;
    report(TrackEvent::Kind::Played, card);
}

// An unnamed card in the command zone produces no event but still counts as announced, so its
// later name arrives as a rename.
void TrackTable::announceZone(Track& track, const std::optional<CardRef>& card)
{
    track.announced = true;
    if (track.zone == Zone::Command) {
        if (card)
            report(TrackEvent::Kind::Commander, card);
    } else if (track.zone != Zone::Table) {
        m_events.push_back({TrackEvent::Kind::Zoned, card, std::nullopt, track.zone});
    }
}

void TrackTable::recheck(Track& track, const Identity& identity)
{
    track.verifiedAt = m_scans;
    // One agreeing or unsure reading wipes the doubt, so only contradictions in a row add up. A
    // different contradicting name starts again at 1.
    if (!identity.confident || identity.card.name == track.named->card.name) {
        track.doubt.reset();
        return;
    }
    if (track.doubt && track.doubt->identity.card.name == identity.card.name)
        ++track.doubt->count;
    else
        track.doubt = Doubt{identity, 1};

    // Outside the table, two equal contradictions mean a new card shows in the zone: it is
    // reported as an arrival, not as a rename.
    if (track.zone != Zone::Table) {
        if (track.doubt->count >= kDoubtVotes) {
            track.named = track.doubt->identity;
            track.guess = track.named;
            track.doubt.reset();
            takeLeft(track.named->card.id);
            announceZone(track, track.named->card);
        }
        return;
    }
    if (track.doubt->count >= kDoubtVotes) {
        const bool underneath = std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& u) {
            return u.covered && u.named && u.named->card.name == identity.card.name &&
                   quadContains(track.quad, u.center);
        });
        // With a hidden card of that name underneath, or a disturbance in the last 10 scans, two
        // contradictions mean the cards changed. Otherwise a third is needed, and the name is
        // taken as misread.
        if (underneath || m_scans - track.disturbedAt <= kDisturbWindow) {
            // resolve may erase this track, so the reference must not be used after it.
            resolve(track.id, identity);
            return;
        }
    }
    if (track.doubt->count >= kCorrectVotes && !track.corrected)
        correct(track, identity);
}

// Happens once per track, as corrected stays set. A card that was never announced gets its new
// name silently.
void TrackTable::correct(Track& track, const Identity& identity)
{
    const std::optional<CardRef> before = cardOf(track.named);
    track.named = identity;
    track.guess = identity;
    track.corrected = true;
    track.doubt.reset();
    if (track.announced)
        m_events.push_back({TrackEvent::Kind::Renamed, identity.card, before, Zone::Table});
}

// Settles which card lies open after a change in a stack: either the top one went and the one
// below reappears, or a new one came on top.
void TrackTable::resolve(int trackId, const Identity& identity)
{
    Track* top = find(trackId);
    const auto under = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const Track& u) {
        return u.id != trackId && u.covered && u.named && u.named->card.name == identity.card.name &&
               quadContains(top->quad, u.center);
    });
    if (under != m_tracks.end()) {
        // The card on top was taken away: the one underneath lies open again.
        under->quad = top->quad;
        under->center = top->center;
        under->longSide = top->longSide;
        under->shortSide = top->shortSide;
        under->angle = top->angle;
        under->covered = false;
        under->misses = 0;
        under->hits = std::max(under->hits, kStableHits);
        under->doubt.reset();
        under->verifiedAt = m_scans;
        // The lifted card counts as just departed, at the time of the last scan, so putting it
        // back within 15 seconds isn't announced again.
        if (top->named)
            m_recentlyLeft.push_back({top->named->card.id, m_now});
        std::erase_if(m_tracks, [trackId](const Track& t) { return t.id == trackId; });
        return;
    }

    // A new card now lies on top: a copy of the track stands for the card underneath.
    Track below = *top;
    below.id = m_nextId++;
    below.covered = true;
    below.doubt.reset();
    below.verifiedAt = m_scans;

    top->named = identity;
    top->guess = identity;
    top->votes.clear();
    top->attempts = 0;
    top->doubt.reset();
    top->verifiedAt = m_scans;
    // If the new top card is one that went missing elsewhere, it was moved here: its flags carry
    // over and nothing is reported.
    const auto moved = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const Track& v) {
        return v.id != trackId && v.named && v.named->card.name == identity.card.name && v.misses > 0;
    });
    if (moved != m_tracks.end()) {
        top->known = moved->known;
        top->announced = moved->announced;
        const int movedId = moved->id;
        std::erase_if(m_tracks, [movedId](const Track& t) { return t.id == movedId; });
        top = find(trackId);
    } else {
        top->known = true;
        top->announced = false;
        if (!takeLeft(identity.card.id))
            announce(*top, identity.card);
    }
    // Added last, because growing m_tracks could leave top dangling.
    m_tracks.push_back(std::move(below));
}

// Hands over the events and leaves the list empty, so each is delivered once.
std::vector<TrackEvent> TrackTable::drain()
{
    return std::exchange(m_events, {});
}

BoardEntry TrackTable::entryOf(const Track& track) const
{
    BoardEntry entry;
    entry.track = track.id;
    entry.quad = track.quad;
    entry.tapped = track.tapped;
    // Without a name the best guess is shown, and confident tells the two apart.
    entry.card = track.named ? cardOf(track.named) : cardOf(track.guess);
    entry.confident = track.named.has_value();
    entry.manual = track.manual;
    entry.covered = track.covered;
    entry.zone = track.zone;
    entry.gaveUp = !track.named && track.attempts >= kMaxAttempts;
    return entry;
}

std::vector<BoardEntry> TrackTable::board() const
{
    std::vector<BoardEntry> out;
    for (const Track& track : m_tracks) {
        if (track.hits >= kStableHits)
            out.push_back(entryOf(track));
    }
    return out;
}

// Open cards win over covered ones, then the one with the shorter long side, so a small card on a
// larger one can be picked.
const TrackTable::Track* TrackTable::choose(QPointF point) const
{
    const Track* best = nullptr;
    for (const Track& track : m_tracks) {
        if (track.hits < kStableHits || !quadContains(track.quad, point))
            continue;
        if (!best || (!track.covered && best->covered) ||
            (track.covered == best->covered && track.longSide < best->longSide))
            best = &track;
    }
    return best;
}

std::optional<BoardEntry> TrackTable::at(QPointF point) const
{
    const Track* track = choose(point);
    return track ? std::optional<BoardEntry>(entryOf(*track)) : std::nullopt;
}

bool TrackTable::label(QPointF point, const CardRef& card)
{
    const Track* track = choose(point);
    return track && rename(track->id, card);
}

bool TrackTable::rename(int trackId, const CardRef& card)
{
    Track* track = find(trackId);
    if (!track)
        return false;
    if (track->named && track->named->card.id == card.id)
        return true;
    const std::optional<CardRef> before = cardOf(track->named);
    // The user's word counts as a confident reading of full margin, without any votes.
    track->named = Identity{card, 1, true};
    track->guess = track->named;
    if (track->known) {
        // A baseline card that had no name gets one silently, since there was nothing to rename in
        // the log.
        if (before || track->announced)
            m_events.push_back({TrackEvent::Kind::Renamed, card, before, Zone::Table});
    } else {
        track->known = true;
        announce(*track, card);
    }
    return true;
}

// The outline skips the aspect test and shows on the board at once. With a card it is announced
// here through rename; without one it stays unknown, so pending offers it and identify announces
// it.
int TrackTable::add(const Quad& quad, const std::optional<CardRef>& card)
{
    m_tracks.push_back(newTrack(measure(quad, Zone::Table), kStableHits, false, true));
    const int id = m_tracks.back().id;
    if (card)
        rename(id, *card);
    return id;
}

// Clearing flip makes the scans start counting afresh before they can turn the card back.
bool TrackTable::setTapped(int trackId, bool tapped)
{
    Track* track = find(trackId);
    if (!track)
        return false;
    if (track->tapped != tapped) {
        track->tapped = tapped;
        track->flip = 0;
        if (track->known)
            reportTap(*track);
    }
    return true;
}

bool TrackTable::remove(int trackId)
{
    const Track* track = find(trackId);
    if (!track)
        return false;
    // Without the ignored spot the next scan would find the card again and start a new track. A
    // hand-placed outline needs none.
    if (!track->manual)
        m_ignored.push_back({track->quad, 0});
    std::erase_if(m_tracks, [trackId](const Track& t) { return t.id == trackId; });
    return true;
}

// The pointer holds only until m_tracks grows or loses an element.
TrackTable::Track* TrackTable::find(int id)
{
    const auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [id](const Track& t) { return t.id == id; });
    return it == m_tracks.end() ? nullptr : &*it;
}

void TrackTable::report(TrackEvent::Kind kind, const std::optional<CardRef>& card)
{
    m_events.push_back({kind, card, std::nullopt, Zone::Table});
}

// Must be called after tapped is changed, as the event is chosen from the new state.
void TrackTable::reportTap(const Track& track)
{
    report(track.tapped ? TrackEvent::Kind::Tapped : TrackEvent::Kind::Untapped, cardOf(track.named));
}

// Removes one entry per call, so two departed copies of a card can each return silently once.
bool TrackTable::takeLeft(const QString& cardId)
{
    const auto it = std::find_if(m_recentlyLeft.begin(), m_recentlyLeft.end(),
                                 [&](const Left& left) { return left.cardId == cardId; });
    if (it == m_recentlyLeft.end())
        return false;
    m_recentlyLeft.erase(it);
    return true;
}

} // namespace hl::recognition
