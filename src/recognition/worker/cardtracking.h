#pragma once

#include "recognition/worker/modelloader.h"
#include "recognition/worker/recognitiontypes.h"
#include "recognition/worker/tracktable.h"

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <variant>

// The worker's side of card tracking: each scan detects the cards, lets the track table follow
// them and names the tracks it asks about; edits correct the table; while the player allows it,
// straightened pictures of newly named and corrected cards go out as samples. One call at a time.
namespace hl::recognition {

class CardTracking {
public:
    using SendSample = std::function<void(RecognitionSample)>;

    static constexpr double kScanMinScore = 0.5;
    static constexpr int kPendingPerScan = 3;
    static constexpr const char* kNeedsDetector =
        "Card tracking needs the card detector model, which the server doesn't have yet.";

    // `clock`: the time of each scan (ms since the epoch); empty: the system clock.
    explicit CardTracking(SendSample sendSample, std::function<qint64()> clock = {})
        : m_sendSample(std::move(sendSample)), m_clock(std::move(clock))
    {
    }

    // One scan of the frame (taken, and let go of before returning). The ScanResult, also when
    // there is no detector (not ok, with the reason), or the error text of a failing model.
    [[nodiscard]] std::variant<ScanResult, QString> scan(const LoadedModels& models, ScanMessage& message, bool saveSamples);
    // A user's correction in the last scanned frame; false before the first scan.
    [[nodiscard]] bool edit(const TrackingEdit& edit, bool saveSamples);
    // Saving samples was turned off.
    void dropPicture() { m_lastPicture = QImage(); }

private:
    // `from`: for corrections, the name shown before (none when there was none).
    void sendSample(const QImage& picture, const Quad& quadPx, const CardRef& card, const QString& source,
                    std::optional<QString> from);

    [[nodiscard]] qint64 now() const;

    SendSample m_sendSample;
    std::function<qint64()> m_clock;
    TrackTable m_table;
    QSize m_lastScanSize{1, 1};
    QImage m_lastPicture; // the last scanned frame, only while saving samples
    QSet<QString> m_sampledNames;
    QString m_lastAreasText = QStringLiteral("[]");
};

} // namespace hl::recognition
