/*
 * Draws an animated test picture and delivers it as a live video track. start() builds the track,
 * a PatternPainter that lives on the media thread and a PatternProducer through which the track
 * stops it. Each paint() draws into one reused image, converts it to I420, delivers it and sets
 * the timer for the next. The painter holds the track weakly, and the chain ends once the track is
 * gone or no longer live.
 */
#include "video/testpattern.h"

#include "media/framepool.h"
#include "video/frameconversion.h"
#include "video/mediathread.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace hl::video {

// At 1000 pixels wide a card is 120 wide and about 167.6 high, and the left edges are 100, 250,
// 400, 550 and 700. The 12-frame offset puts neighbours 0.6 radians apart, so the cards move as a
// wave; one bob takes about 126 frames.
std::array<QRectF, TestPattern::kCards> TestPattern::cardRects(QSize size, qint64 frame)
{
    std::array<QRectF, kCards> rects;
    const double w = 0.12 * size.width();
    const double h = w * 88 / 63;
    for (int i = 0; i < kCards; ++i) {
        const double left = 0.1 * size.width() + i * 1.25 * w;
        const double top = 0.3 * size.height() + std::sin(double(frame + 12 * i) / 20) * 6;
        rects[size_t(i)] = QRectF(left, top, w, h);
    }
    return rects;
}

QColor TestPattern::backgroundColor(int hue)
{
    return QColor::fromHslF(float(hue % 360) / 360.0f, 0.25f, 0.12f);
}

QColor TestPattern::cardColor(int hue, int i)
{
    // With hue 300, card 2 gets (300 + 100) % 360 = 40.
    return QColor::fromHslF(float((hue + 50 * i) % 360) / 360.0f, 0.45f, 0.45f);
}

void TestPattern::draw(QImage& image, qint64 frame, int hue, QTime time)
{
    const QSize size = image.size();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), backgroundColor(hue));

    const auto rects = cardRects(size, frame);
    QPen outline{QColor::fromRgba(kOutline)};
    outline.setWidthF(kOutlineWidth);
    outline.setJoinStyle(Qt::MiterJoin);
    for (int i = 0; i < kCards; ++i) {
        painter.fillRect(rects[size_t(i)], cardColor(hue, i));
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rects[size_t(i)]);
    }

    const QColor ink(255, 255, 255, qRound(0.85 * 255));
    QFont title = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A very low picture would round to 0, and setPixelSize() needs a size above 0.
    title.setPixelSize(std::max(1, qRound(size.height() / 18.0)));
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(ink);
    painter.drawText(QPointF(0.1 * size.width(), 0.18 * size.height()), QStringLiteral("Test pattern"));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(std::max(1, qRound(size.height() / 30.0)));
    painter.setFont(mono);
    painter.drawText(QPointF(0.1 * size.width(), 0.88 * size.height()), time.toString(QStringLiteral("HH:mm:ss")));
}

namespace {

// Lives on the media thread: redraws on a drift-free 15 fps schedule and delivers each picture.
class PatternPainter : public QObject {
public:
    // m_timer gets this object as its parent so that moveToThread() takes it along.
    PatternPainter(std::weak_ptr<media::VideoTrack> track, QSize size, int hue)
        : m_track(std::move(track)), m_surface(size, QImage::Format_RGB32), m_hue(hue), m_timer(this)
    {
        // Single shot, because paint() works out each wait anew; not restarting it ends the
        // drawing.
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { paint(); });
    }

    void begin()
    {
        m_start = std::chrono::steady_clock::now();
        paint();
    }

private:
    void paint()
    {
        auto track = m_track.lock();
        if (!track || !track->isLive())
            return;
        ++m_frame;
        TestPattern::draw(m_surface, m_frame, m_hue, QTime::currentTime());
        const media::VideoFrame frame = toI420(m_surface, m_pool, media::monotonicMicroseconds());
        if (!frame.isNull())
            track->deliver(frame);
        // The next redraw is due at start + f x 1000/15 ms, whenever this one finished.
        const auto due = m_start + std::chrono::microseconds(m_frame * 1'000'000 / TestPattern::kFramesPerSecond);
        // Frame 1 is due 66,666 µs after the start, frame 3 at 200,000. A late redraw gives a
        // negative wait, which becomes 0, so the following ones catch up with the schedule.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        m_timer.start(std::max<qint64>(0, wait.count()));
    }

    std::weak_ptr<media::VideoTrack> m_track;
    QImage m_surface;
    int m_hue;
    qint64 m_frame = 0;
    media::FramePool m_pool;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_start;
};

class PatternProducer final : public media::TrackProducer {
public:
    explicit PatternProducer(PatternPainter* painter) : m_painter(painter) { }
    ~PatternProducer() override { stop(); }
    void stop() override
    {
        if (m_painter)
            m_painter->deleteLater(); // on the media thread, which also stops its timer
        // Makes a second stop(), such as the destructor's, do nothing.
        m_painter = nullptr;
    }

private:
    PatternPainter* m_painter;
};

} // namespace

std::shared_ptr<media::VideoTrack> TestPattern::start(const MediaThread& thread, QSize size)
{
    auto track = std::make_shared<media::VideoTrack>();
    track->setContentHint(QStringLiteral("detail"));
    track->setSettings({size.width(), size.height(), QString()});
    // No parent, since moveToThread() refuses an object that has one. The hue is 0 to 359.
    auto* painter = new PatternPainter(track, size, int(QRandomGenerator::global()->bounded(360)));
    painter->moveToThread(thread.context()->thread());
    track->setProducer(std::make_unique<PatternProducer>(painter));
    // Queued so that begin() runs on the painter's own thread, where its timer has to be started.
    QMetaObject::invokeMethod(painter, [painter] { painter->begin(); }, Qt::QueuedConnection);
    return track;
}

} // namespace hl::video
