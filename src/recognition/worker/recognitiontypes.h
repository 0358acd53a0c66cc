#pragma once

#include "video/quad.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The values recognition passes between the worker, the client on the GUI thread and other
// players' programs, with their JSON forms. Quads here are in any corner order the producer gives
// (normalized unless a comment says pixels).
namespace hl::recognition {

using video::Quad;

// A card as the card index names it.
struct CardRef {
    QString id; // the card database's card id
    QString name;
    std::optional<QString> face; // the face the index entry shows
    QString set;
    QString cn; // collector number

    friend bool operator==(const CardRef&, const CardRef&) = default;
};

[[nodiscard]] QJsonObject toJson(const CardRef& card);
// Needs `id` and `name` as texts; the other fields default to empty (face to none).
[[nodiscard]] std::optional<CardRef> cardRefFromJson(const QJsonValue& value);

struct Candidate {
    CardRef card;
    double score = 0; // higher is better
    // Named by reading the card's title rather than by the card index; the card may then have no
    // id (the name catalogue knows names only).
    bool read = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The worker's state as one record.
struct RecognitionStatus {
    enum class State { Idle, Loading, Ready, Unavailable, Error };
    State state = State::Idle;
    std::optional<double> progress; // loading: 0 to 1, or none when unknown
    QString detail;                 // loading
    QString backend;                // ready
    QString version;                // ready
    int cards = 0;                  // ready
    bool detector = false;          // ready
    QString reason;                 // unavailable, error

    static RecognitionStatus idle() { return {}; }
    static RecognitionStatus loading(std::optional<double> progress, QString detail);
    static RecognitionStatus ready(QString backend, QString version, int cards, bool detector);
    static RecognitionStatus unavailable(QString reason);
    static RecognitionStatus error(QString reason);

    friend bool operator==(const RecognitionStatus&, const RecognitionStatus&) = default;
};

[[nodiscard]] QString stateName(RecognitionStatus::State state); // "idle", "loading", ...
[[nodiscard]] QJsonObject toJson(const RecognitionStatus& status);
[[nodiscard]] std::optional<RecognitionStatus> recognitionStatusFromJson(const QJsonValue& value);

// How an identify outline was found.
enum class Finder { Detector, Classical, Given, Fallback };
[[nodiscard]] QString finderName(Finder finder); // "detector", "classical", "given", "fallback"
[[nodiscard]] std::optional<Finder> finderFromName(const QString& name);

struct IdentifyTiming {
    int detect = 0; // whole milliseconds
    int embed = 0;
    int match = 0;
    friend bool operator==(const IdentifyTiming&, const IdentifyTiming&) = default;
};

struct IdentifyResult {
    Quad quad{};                       // normalized
    std::vector<Candidate> candidates; // at most 6, best first, one per card name
    double margin = 1;                 // first score minus second; 1 with fewer than two
    bool confident = false;
    bool approximate = false;
    Finder finder = Finder::Detector;
    IdentifyTiming timing;
    QString backend;
    QString modelVersion;

    friend bool operator==(const IdentifyResult&, const IdentifyResult&) = default;
};

[[nodiscard]] QJsonObject toJson(const IdentifyResult& result);
[[nodiscard]] std::optional<IdentifyResult> identifyResultFromJson(const QJsonValue& value);

// Where a tracked card lies. Ignored belongs to play areas only: cards there are not tracked.
enum class Zone { Table, Graveyard, Exile, Command, Ignored };
[[nodiscard]] QString zoneName(Zone zone); // "table", "graveyard", "exile", "command", "ignored"
[[nodiscard]] std::optional<Zone> zoneFromName(const QString& name);

// One tracked card after a scan.
struct BoardEntry {
    int track = 0;
    Quad quad{}; // normalized
    bool tapped = false;
    std::optional<CardRef> card;
    bool confident = false; // named, not merely guessed
    bool manual = false;    // placed by hand
    bool covered = false;   // lies under another card
    Zone zone = Zone::Table;
    bool gaveUp = false; // unnamed after the most attempts
    friend bool operator==(const BoardEntry&, const BoardEntry&) = default;
};
[[nodiscard]] QJsonObject toJson(const BoardEntry& entry);

// One change tracking noticed.
struct TrackEvent {
    enum class Kind { Played, Renamed, Zoned, Commander, Tapped, Untapped };
    Kind kind = Kind::Played;
    std::optional<CardRef> card;
    std::optional<CardRef> from; // renamed: the card named before (or none)
    Zone zone = Zone::Table;     // zoned: graveyard or exile
    friend bool operator==(const TrackEvent&, const TrackEvent&) = default;
};
[[nodiscard]] QString trackEventKindName(TrackEvent::Kind kind); // "played", "renamed", ...
[[nodiscard]] QJsonObject toJson(const TrackEvent& event);

// One tracking scan: ok with the board and the events, or not ok with a reason.
struct ScanResult {
    bool ok = false;
    std::vector<BoardEntry> board;
    std::vector<TrackEvent> events;
    int ms = 0;
    QString reason;
};
[[nodiscard]] QJsonObject toJson(const ScanResult& result);

// A correction of the tracker by the user.
struct TrackingEdit {
    enum class Kind { Name, Add, Tap, Remove };
    Kind kind = Kind::Name;
    QPointF point; // name: normalized
    Quad quad{};   // add: normalized
    CardRef card;  // name, add
    int track = 0; // tap, remove
    bool tapped = false;
    friend bool operator==(const TrackingEdit&, const TrackingEdit&) = default;
};
[[nodiscard]] QJsonObject toJson(const TrackingEdit& edit);
// Nothing for an unknown kind or missing fields (edits arrive from other players).
[[nodiscard]] std::optional<TrackingEdit> trackingEditFromJson(const QJsonValue& value);

// A straightened picture of a named card to keep for training.
struct RecognitionSample {
    QString name;     // the card's face name, else its name
    QString scryfall; // card id
    QString source;   // "auto" or "correction"
    // Corrections: the name shown before, none when there was none (stored as null). Automatic
    // samples have no such field at all.
    std::optional<QString> from;
    qint64 at = 0;               // milliseconds since the epoch
    QByteArray jpeg;             // 224 x 308
};

// A rectangle of the own picture with its meaning, handed to every scan. The table's play areas
// keep the list; tracking reads the zone of a point through it.
struct PlayArea {
    enum class Mode { Exclude, Include, Library, Graveyard, Exile, Command };
    Mode mode = Mode::Include;
    QRectF rect; // normalized, in the picture as shown (after rotation)
    friend bool operator==(const PlayArea&, const PlayArea&) = default;
};
[[nodiscard]] QString modeName(PlayArea::Mode mode); // "exclude", "include", "library", ...
// Stored form {"mode": .., "rect": [x0, y0, x1, y1]}; nothing for an unknown mode or a bad rect.
[[nodiscard]] std::optional<PlayArea> playAreaFromJson(const QJsonValue& value);
[[nodiscard]] QJsonObject toJson(const PlayArea& area);

// ---- Messages between the client (GUI thread) and the worker (its own thread) ----
// Frames are owned RGB images (QImage::Format_RGB888); moving a message moves the frame.

struct ConfigMessage {
    bool saveSamples = false;
};
// The card names the name reader matches what it reads against (the card database's catalogue);
// the card index's own names are always known.
struct CatalogueMessage {
    QStringList names;
};
struct InitMessage {
    QString baseUrl; // the models address, ending in "/models/"
};
struct IdentifyMessage {
    int id = 0;
    QImage frame;
    QPointF point; // normalized
    std::optional<QStringList> deck;
    std::optional<Quad> quad; // normalized, when the user drew the outline
};
struct EditMessage {
    int id = 0;
    TrackingEdit edit;
};
struct ScanMessage {
    int id = 0;
    QImage frame;
    bool reset = false;
    std::vector<PlayArea> areas;
    std::optional<QStringList> deck;
};
using ToWorker = std::variant<ConfigMessage, InitMessage, CatalogueMessage, IdentifyMessage, EditMessage, ScanMessage>;

struct StatusMessage {
    RecognitionStatus status;
};
struct SampleMessage {
    RecognitionSample sample;
};
struct ResultMessage {
    int id = 0;
    IdentifyResult result;
};
struct ScanResultMessage {
    int id = 0;
    ScanResult result;
};
struct EditResultMessage {
    int id = 0;
    bool ok = false;
};
struct FailedMessage {
    int id = 0;
    QString error;
};
using FromWorker =
    std::variant<StatusMessage, SampleMessage, ResultMessage, ScanResultMessage, EditResultMessage, FailedMessage>;

} // namespace hl::recognition
