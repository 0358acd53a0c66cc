/*
 * Follows cards from picture to picture and applies manual edits to the same table. A scan detects
 * outlines, drops those in ignored zones, updates the table, then embeds and matches just the
 * tracks the table asks about before reading back the board and events. The table works in pixels,
 * while areas, edits and the returned board use fractions of the picture. Each scan that has a
 * detector leaves its picture size behind, which edits need to convert their points.
 */
#include "recognition/worker/cardtracking.h"

#include "recognition/worker/identify.h"
#include "recognition/worker/straighten.h"
#include "recognition/worker/workerlog.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <stdexcept>

namespace hl::recognition {

namespace {

QPointF meanCorner(const Quad& quad)
{
    return (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
}

// Serves as a comparison key: the same areas in another order give a different text and so count
// as a change.
QString areasText(const std::vector<PlayArea>& areas)
{
    QJsonArray list;
    for (const PlayArea& area : areas)
        list.append(toJson(area));
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

std::variant<ScanResult, QString> CardTracking::scan(const LoadedModels& models, ScanMessage& message, bool saveSamples)
{
    QElapsedTimer timer;
    timer.start();
    // Taking the frame out of the message, and clearing the local one after conversion, leaves the
    // RGB picture as the one these two still hold.
    QImage frame = std::exchange(message.frame, QImage());
    if (!models.detector) {
        ScanResult result;
        result.reason = QString::fromLatin1(kNeedsDetector);
        return result;
    }
    if (message.reset)
        m_table.reset();
    const QImage rgb = frame.format() == QImage::Format_RGB888 ? frame : frame.convertToFormat(QImage::Format_RGB888);
    frame = QImage();
    const double w = rgb.width();
    const double h = rgb.height();
    m_lastScanSize = rgb.size();
    // Areas are in fractions of the picture: in a 1920 x 1080 picture, pixel (960, 270) is looked
    // up as (0.5, 0.25).
    const auto zoneOf = [areas = message.areas, w, h](QPointF pixel) { return zoneOfPoint(QPointF(pixel.x() / w, pixel.y() / h), areas); };
    if (const QString text = areasText(message.areas); text != m_lastAreasText) {
        m_lastAreasText = text;
        m_table.refocus(zoneOf);
    }

    auto detected = models.detector->detect(rgb, kScanMinScore);
    if (auto* problem = std::get_if<QString>(&detected))
        return QStringLiteral("card detector: ") + *problem;
    std::vector<Quad> quads;
    std::vector<Zone> zones;
    for (const Detection& d : std::get<std::vector<Detection>>(detected)) {
        const Zone zone = zoneOf(meanCorner(d.quad));
        if (zone == Zone::Ignored)
            continue;
        // Quads and zones grow together, so index i means the same detection in both.
        quads.push_back(d.quad);
        zones.push_back(zone);
    }
    // Must precede the choice of tracks below, since their quads are cut from this very picture.
    m_table.update(quads, now(), zones);

    std::vector<TrackQuad> asked = m_table.pending(kPendingPerScan);
    if (auto verify = m_table.toVerify())
        asked.push_back(*verify);
    // A copy, so the frame itself is let go of with the answer.
    m_lastPicture = saveSamples ? rgb.copy() : QImage();

    QSet<int> identified;
    if (!asked.empty()) {
        std::vector<Quad> outlines;
        for (const TrackQuad& t : asked)
            outlines.push_back(t.quad);
        constexpr int kViews = 2;
        auto embedding = models.embedder->embed(rgb, outlines, kViews);
        if (auto* problem = std::get_if<QString>(&embedding))
            return std::move(*problem);
        const auto& vectors = std::get<std::vector<float>>(embedding);
        // Floats per track: with a dim of 256 this is 512, so the second track's two views are
        // values 512 to 1023.
        const std::size_t each = std::size_t(kViews) * std::size_t(models.embedder->dim());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const CardIndex::Match match =
                models.index.match(std::span(vectors).subspan(i * each, each), kViews, message.deck);
            // Nothing matched, for instance when no deck name is in the index; the track keeps
            // what it had.
            if (match.candidates.empty())
                continue;
            // A lone candidate has the default margin of 1, as there is no second score to
            // subtract.
            m_table.identify(asked[i].track, Identity{match.candidates.front().card, match.margin, match.margin >= kConfidenceMargin});
            identified.insert(asked[i].track);
        }
    }

    ScanResult result;
    result.ok = true;
    result.board = m_table.board();
    if (saveSamples) {
        for (const BoardEntry& entry : result.board) {
            // Automatic samples need a confident card identified in this very scan, whose name has
            // not been sampled before.
            if (!entry.confident || !entry.card || !identified.contains(entry.track) || m_sampledNames.contains(entry.card->name))
                continue;
            // Noted before sending, so a picture that fails to encode is not tried again on later
            // scans.
            m_sampledNames.insert(entry.card->name);
            sendSample(rgb, entry.quad, *entry.card, QStringLiteral("auto"), std::nullopt);
        }
    }
    // Done after the samples, which need the quads in pixels.
    for (BoardEntry& entry : result.board)
        entry.quad = scaledQuad(entry.quad, 1 / w, 1 / h);
    result.events = m_table.drain();
    result.ms = int(std::lround(double(timer.nsecsElapsed()) / 1e6));
    return result;
}

qint64 CardTracking::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool CardTracking::edit(const TrackingEdit& edit, bool saveSamples)
{
    // Before a first scan the size is not usable for converting points, so the edit is refused.
    if (m_lastScanSize.width() <= 1)
        return false;
    try {
        const double w = m_lastScanSize.width();
        const double h = m_lastScanSize.height();
        const QPointF pointPx(edit.point.x() * w, edit.point.y() * h);
        switch (edit.kind) {
        case TrackingEdit::Kind::Name: {
            std::optional<BoardEntry> noted;
            // Looked up before labelling, because the sample reports the name the card had until
            // then.
            if (saveSamples && !m_lastPicture.isNull())
                noted = m_table.at(pointPx);
            const bool labelled = m_table.label(pointPx, edit.card);
            if (labelled && noted)
                sendSample(m_lastPicture, noted->quad, edit.card, QStringLiteral("correction"),
                           noted->card ? std::optional(noted->card->name) : std::nullopt);
            return labelled;
        }
        case TrackingEdit::Kind::Add:
            // The reverse of the scaling a scan applies to its board: x = 0.5 in a picture 1920
            // wide becomes 960.
            m_table.add(scaledQuad(edit.quad, w, h), edit.card);
            return true;
        case TrackingEdit::Kind::Tap:
            return m_table.setTapped(edit.track, edit.tapped);
        case TrackingEdit::Kind::Remove:
            return m_table.remove(edit.track);
        }
        // Reached just for a kind outside the four cases.
        return false;
    } catch (const std::exception& e) {
        qCWarning(lcWorker).noquote() << "malformed tracking edit:" << e.what();
        return false;
    }
}

// Straightens the card out of the picture, encodes it in memory and hands it to the callback; if
// encoding fails, it logs a warning and sends nothing.
void CardTracking::sendSample(const QImage& picture, const Quad& quadPx, const CardRef& card, const QString& source,
                              std::optional<QString> from)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(straightenSample(picture, quadPx))) {
        qCWarning(lcWorker).noquote() << "couldn't save a recognition sample:" << writer.errorString();
        return;
    }
    RecognitionSample sample;
    // The name of the face goes first; the card's full name stands in when it has no face.
    sample.name = card.face.value_or(card.name);
    sample.scryfall = card.id;
    sample.source = source;
    sample.from = std::move(from);
    sample.at = now();
    sample.jpeg = std::move(jpeg);
    m_sendSample(std::move(sample));
}

} // namespace hl::recognition
