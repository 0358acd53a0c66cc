/*
 * Checks where pictures come from and how they reach a track: the drawn test pattern, video files,
 * a clip served over HTTP, conversion between Qt's frames and I420, the hand-over to the media
 * thread, and the errors for absent devices. The source tests share one path: a QtMediaBackend
 * answers an open call with a track or an error, a CollectingSink is attached, and qWaitFor runs
 * the event loop until enough frames have arrived. Tests that open a track stop it before their
 * sink leaves scope. The file tests make their clips on the spot, and the device tests skip
 * themselves where the hardware exists.
 */
#include "videotestsupport.h"

#include "video/frameconversion.h"
#include "video/frameintake.h"
#include "video/mediathread.h"
#include "video/qtmediabackend.h"
#include "video/testpattern.h"
#include "video/videotexts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <cmath>
#include <semaphore>

using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;

namespace {

// CSS's HSL to RGB, written out independently of Qt's.
QColor cssHsl(double h, double s, double l)
{
    // Chroma c is spread over two channels according to the 60 degree sector, then m lifts all
    // three to the wanted lightness. For (200, 0.25, 0.12): c = 0.06, hp = 3.33, x = 0.04, so g =
    // 0.04 and b = 0.06; m = 0.09 gives 0.09, 0.13, 0.15, which is about (23, 33, 38).
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    const double m = l - c / 2;
    return QColor::fromRgbF(float(r + m), float(g + m), float(b + m));
}

// Writes the bytes in memory order from `at` on, so a call reads like the layout of the pixel
// format. Taking ints lets QColor's channel values be passed without casts; each must lie in 0 to
// 255 to survive the narrowing.
void put(uchar* at, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        *at++ = uchar(b);
}

// The tolerance holds for each channel separately and alpha is ignored. The default of 1 absorbs
// the different rounding of two HSL conversions; callers comparing colours that went through YUV
// pass more.
bool near(QColor a, QColor b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Makes a clip with GStreamer's command-line tool; the pipeline's last element writes `path`.
QString makeClip(const QTemporaryDir& dir, const QString& name, const QString& pipeline)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a path. After a failure the path still comes back, and the test goes on to fail when it
    // opens the file.
    EXPECT_FALSE(tool.isEmpty()) << "gst-launch-1.0 is needed (scripts/setup installs it)";
    const QString path = dir.filePath(name);
    QStringList args{QStringLiteral("-q")};
    // No shell is involved: splitCommand cuts the text at spaces, so every "!" and every property
    // becomes an argument of its own, as the tool expects.
    args += QProcess::splitCommand(pipeline + QStringLiteral(" ! filesink location=") + path);
    QProcess gst;
    gst.start(tool, args);
    EXPECT_TRUE(gst.waitForFinished(60000));
    EXPECT_EQ(gst.exitCode(), 0) << gst.readAllStandardError().toStdString();
    return path;
}

struct Opened {
    bool done = false;
    VideoOpenResult result;
};

// Turns the callback-style open into a blocking call. The result holds either a track or an error,
// and callers check which one they got.
Opened openVideo(QtMediaBackend& backend, const QUrl& url)
{
    Opened opened;
    backend.openVideo(url, [&](VideoOpenResult r) {
        opened.done = true;
        opened.result = std::move(r);
    });
    // qWaitFor keeps processing events while it waits, which a plain sleep would not, so answers
    // that depend on this thread's event loop can arrive. `done` is separate from the result so
    // that an error counts as an answer too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.done; }, 20000));
    return opened;
}

} // namespace

TEST(TestPattern, CardGeometry)
{
    const auto rects = TestPattern::cardRects(QSize(1920, 1080), 0);
    // A card is 12% of the picture wide, 230.4 px here, with sides in the ratio 63:88, so about
    // 321.8 px high. Cards start at x = 192 and follow every 1.25 widths, 288 px, which puts the
    // fifth at 1344. Each card is 12 frames ahead of its left neighbour in the sine, so at frame 0
    // the second one is already sin(0.6) * 6 = 3.4 px down.
    const double w = 0.12 * 1920;
    for (int i = 0; i < TestPattern::kCards; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rects[i].width(), w);
        EXPECT_DOUBLE_EQ(rects[i].height(), w * 88 / 63);
        EXPECT_DOUBLE_EQ(rects[i].left(), 192 + i * 1.25 * w);
        EXPECT_DOUBLE_EQ(rects[i].top(), 324 + std::sin(12.0 * i / 20) * 6);
    }
    // The cards bob by at most 6 pixels as the frames go by.
    const auto later = TestPattern::cardRects(QSize(1920, 1080), 31);
    // Frame 31 is close to the sine's peak (31 / 20 = 1.55), so the first card sits almost the
    // full 6 px below its resting place.
    EXPECT_DOUBLE_EQ(later[0].top(), 324 + std::sin(31.0 / 20) * 6);
    // The frame number moves cards up and down only; the horizontal position must not depend on
    // it.
    EXPECT_DOUBLE_EQ(later[4].left(), rects[4].left());
}

TEST(TestPattern, DrawsTheBackgroundCardsAndOutlines)
{
    const int hue = 200;
    EXPECT_TRUE(near(TestPattern::backgroundColor(hue), cssHsl(200, 0.25, 0.12)));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(near(TestPattern::cardColor(hue, i), cssHsl((200 + 50 * i) % 360, 0.45, 0.45))) << i;

    QImage image(1280, 720, QImage::Format_RGB32);
    TestPattern::draw(image, 10, hue, QTime(12, 34, 56));
    const auto rects = TestPattern::cardRects(image.size(), 10);
    EXPECT_TRUE(near(image.pixelColor(5, 5), cssHsl(200, 0.25, 0.12)));
    // Besides the corner, a point at half height near the right border is probed, to show that the
    // row of cards ends before it.
    EXPECT_TRUE(near(image.pixelColor(1270, 360), cssHsl(200, 0.25, 0.12)));
    for (int i = 0; i < 5; ++i) {
        const QRectF r = rects[i];
        EXPECT_TRUE(near(image.pixelColor(r.center().toPoint()), cssHsl((200 + 50 * i) % 360, 0.45, 0.45))) << i;
        // The 6 px outline is centred on the edge: 3 px inside and 3 px outside are dark.
        EXPECT_EQ(image.pixelColor(QPoint(int(r.center().x()), int(std::round(r.top())) + 1)), QColor(0x11, 0x11, 0x11)) << i;
        EXPECT_EQ(image.pixelColor(QPoint(int(std::round(r.left())) - 2, int(r.center().y()))), QColor(0x11, 0x11, 0x11)) << i;
    }
    // Some white text where the title and the time go.
    auto hasInk = [&](QRect area) {
        // The background's grey value is about 30, so a threshold of 150 ignores it and is passed
        // only by bright text. One such pixel is enough, which keeps the check independent of the
        // font in use.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) > 150)
                    return true;
        return false;
    };
    // In a picture 720 high, 0.18 h is 129.6 and 0.88 h is 633.6; the two areas end at about those
    // rows and reach upwards from there.
    EXPECT_TRUE(hasInk(QRect(128, 90, 300, 40)));  // title above y = 0.18 h
    EXPECT_TRUE(hasInk(QRect(128, 610, 200, 25))); // time above y = 0.88 h
    // The counter-check: to the right of the title the same search has to find nothing, otherwise
    // the two hits above would prove little.
    EXPECT_FALSE(hasInk(QRect(700, 60, 500, 60)));
}

TEST(TestPattern, OpensAtItsSizeAndDeliversFrames)
{
    QtMediaBackend backend;
    VideoOpenResult opened;
    backend.openTestPattern(QSize(1920, 1080), [&](VideoOpenResult r) { opened = std::move(r); });
    // There is no wait before this line: the pattern needs no loading, and the test requires the
    // callback to have run by the time openTestPattern returns.
    ASSERT_TRUE(opened.track);
    EXPECT_EQ(opened.track->settings().width, 1920);
    EXPECT_EQ(opened.track->settings().height, 1080);
    EXPECT_EQ(opened.track->contentHint(), "detail");
    CollectingSink sink;
    opened.track->addSink(&sink);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.count() >= 2; }, 5000));
    const auto frames = sink.frames();
    EXPECT_EQ(frames[0].width(), 1920);
    EXPECT_EQ(frames[0].height(), 1080);
    EXPECT_GT(frames[1].timestampUs, frames[0].timestampUs);
    opened.track->stop();
    // Counted directly after stop(), with no grace period, so even a single frame arriving later
    // fails the test.
    const int atStop = sink.count();
    QTest::qWait(150);
    EXPECT_EQ(sink.count(), atStop);
}

TEST(Conversion, QtPixelFormatsBecomeTheSameI420Picture)
{
    // A picture of four coloured quadrants in each format Qt delivers, against the RGB original.
    QImage rgb(64, 32, QImage::Format_RGB32);
    rgb.fill(Qt::black);
    const QColor colours[4] = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200), QColor(220, 220, 220)};
    for (int q = 0; q < 4; ++q)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                rgb.setPixelColor(x + (q % 2) * 32, y + (q / 2) * 16, colours[q]);
    FramePool pool;
    // The reference does two jobs: its planes supply the Y, U and V bytes for the YUV formats
    // below, and its conversion from RGB fixes which colour matrix those bytes follow.
    const VideoFrame reference = toI420(rgb, pool, 1);
    ASSERT_FALSE(reference.isNull());

    const QVideoFrameFormat::PixelFormat formats[] = {
        QVideoFrameFormat::Format_BGRA8888, QVideoFrameFormat::Format_RGBA8888, QVideoFrameFormat::Format_ARGB8888,
        QVideoFrameFormat::Format_XBGR8888, QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_NV12,
        QVideoFrameFormat::Format_YUYV,     QVideoFrameFormat::Format_UYVY,
    };
    for (auto format : formats) {
        SCOPED_TRACE(int(format));
        // Build the frame in that format through Qt's own image conversion where it can, else by hand.
        QVideoFrame frame(QVideoFrameFormat(rgb.size(), format));
        ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
        const I420Buffer& ref = *reference.buffer;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                // The RGB formats take their bytes from the picture's colours, the YUV formats
                // from the reference frame. The reference is read with row lengths 64 and 32, so
                // its planes must be packed without padding; the Qt frame may have padding and is
                // addressed through bytesPerLine.
                const QColor c = rgb.pixelColor(x, y);
                const uint8_t Y = ref.y()[y * 64 + x];
                const uint8_t U = ref.u()[(y / 2) * 32 + x / 2];
                const uint8_t V = ref.v()[(y / 2) * 32 + x / 2];
                uchar* line0 = frame.bits(0) + y * frame.bytesPerLine(0);
                switch (format) {
                case QVideoFrameFormat::Format_BGRA8888:
                    put(line0 + x * 4, {c.blue(), c.green(), c.red(), 255});
                    break;
                case QVideoFrameFormat::Format_RGBA8888:
                    put(line0 + x * 4, {c.red(), c.green(), c.blue(), 255});
                    break;
                case QVideoFrameFormat::Format_ARGB8888:
                    put(line0 + x * 4, {255, c.red(), c.green(), c.blue()});
                    break;
                case QVideoFrameFormat::Format_XBGR8888:
                    put(line0 + x * 4, {255, c.blue(), c.green(), c.red()});
                    break;
                case QVideoFrameFormat::Format_YUV420P:
                    line0[x] = Y;
                    // One chroma sample covers 2 x 2 pixels, so the loop writes it four times with
                    // the same value. Quadrant borders lie on even coordinates, which means no
                    // chroma sample mixes two colours.
                    frame.bits(1)[(y / 2) * frame.bytesPerLine(1) + x / 2] = U;
                    frame.bits(2)[(y / 2) * frame.bytesPerLine(2) + x / 2] = V;
                    break;
                case QVideoFrameFormat::Format_NV12:
                    line0[x] = Y;
                    frame.bits(1)[(y / 2) * frame.bytesPerLine(1) + (x / 2) * 2] = U;
                    frame.bits(1)[(y / 2) * frame.bytesPerLine(1) + (x / 2) * 2 + 1] = V;
                    break;
                case QVideoFrameFormat::Format_YUYV:
                    // Two neighbouring pixels share four bytes: Y, U, Y, V. For x = 5 the luma
                    // goes to byte 10 and the pair starts at byte 8, with U at 9 and V at 11. UYVY
                    // below swaps luma and chroma: 11 for Y, 8 for U, 10 for V.
                    line0[x * 2] = Y;
                    line0[(x / 2) * 4 + 1] = U;
                    line0[(x / 2) * 4 + 3] = V;
                    break;
                default: // UYVY
                    line0[x * 2 + 1] = Y;
                    line0[(x / 2) * 4] = U;
                    line0[(x / 2) * 4 + 2] = V;
                    break;
                }
            }
        // The write mapping has to end first, since Qt grants no read mapping while one is open.
        frame.unmap();
        const VideoFrame converted = toI420(frame, pool, 5);
        ASSERT_FALSE(converted.isNull());
        EXPECT_EQ(converted.timestampUs, 5);
        const QImage back = toRgbImage(converted);
        ASSERT_EQ(back.format(), QImage::Format_RGB888);
        for (int q = 0; q < 4; ++q) {
            // Sampled in the middle of each quadrant, far from the borders where chroma could
            // bleed. The tolerance of 6 leaves room for rounding on the way to 8-bit YUV and back.
            const QColor got = back.pixelColor(16 + (q % 2) * 32, 8 + (q / 2) * 16);
            EXPECT_TRUE(near(got, colours[q], 6)) << q << ": " << got.name().toStdString();
        }
    }
}

TEST(Conversion, GrabFrameIsAnOwnedRgbCopyOfTheCurrentFrame)
{
    auto track = std::make_shared<VideoTrack>();
    // A track that has received nothing has no current frame, so there is nothing to grab; the
    // same holds again after stop().
    EXPECT_FALSE(grabFrame(*track));
    QImage grey(32, 18, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    FramePool pool;
    track->deliver(toI420(grey, pool, 1));
    const auto still = grabFrame(*track);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(32, 18));
    EXPECT_TRUE(near(still->pixelColor(10, 10), QColor(128, 128, 128), 2));
    track->stop();
    EXPECT_FALSE(grabFrame(*track));
    EXPECT_EQ(still->size(), QSize(32, 18)); // the copy outlives the track's frame
}

TEST(FrameIntake, OnlyTheNewestWaitingFrameIsDelivered)
{
    MediaThread thread;
    auto track = std::make_shared<VideoTrack>();
    CollectingSink sink;
    track->addSink(&sink);
    auto intake = std::make_shared<FrameIntake>(thread, track);

    // Hold the media thread while three frames arrive.
    std::binary_semaphore release(0);
    // The semaphore starts at 0, so this task blocks the media thread until release() below.
    // Whatever the pushes hand to that thread has to queue behind it, which makes "three frames
    // waiting" certain instead of a matter of timing.
    thread.post([&] { release.acquire(); });
    for (int shade : {40, 120, 200}) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(shade, shade, shade));
        QVideoFrame frame(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_BGRA8888));
        frame.map(QVideoFrame::WriteOnly);
        // A single copy works because RGB32 lies in memory as B, G, R, 255 on a little-endian
        // machine, the same as BGRA8888, and both are taken to have rows of 16 * 4 = 64 bytes.
        std::memcpy(frame.bits(0), image.constBits(), size_t(image.sizeInBytes()));
        frame.unmap();
        intake->push(frame);
    }
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.count() >= 1; }, 5000));
    // The extra wait gives the two older frames time to show up if they had been queued rather
    // than replaced. The shade of 200 then proves that the survivor is the last one pushed.
    QTest::qWait(50);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_NEAR(qGray(toRgbImage(sink.last()).pixel(8, 8)), 200, 3);

    intake->close();
    // After close() a push has to be dropped without reaching the track, so the count stays at 1.
    intake->push(QVideoFrame(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_BGRA8888)));
    QTest::qWait(50);
    EXPECT_EQ(sink.count(), 1);
}

TEST(VideoFile, DecodesAndLoops)
{
    QTemporaryDir dir;
    // 12 frames at 24 fps: half a second, 96 x 64, a moving ball.
    const QString clip = makeClip(dir, QStringLiteral("clip.webm"),
                                  QStringLiteral("videotestsrc num-buffers=12 pattern=ball ! "
                                                 "video/x-raw,width=96,height=64,framerate=24/1 ! vp8enc ! webmmux"));
    QtMediaBackend backend;
    Opened opened = openVideo(backend, QUrl::fromLocalFile(clip));
    ASSERT_TRUE(opened.result.track) << (opened.result.error ? opened.result.error->text().toStdString() : "");
    auto track = opened.result.track;
    EXPECT_EQ(track->contentHint(), "detail");
    CollectingSink sink;
    track->addSink(&sink);
    // More frames than the file holds: it started over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.count() > 30; }, 20000)) << sink.count();
    EXPECT_EQ(sink.last().width(), 96);
    EXPECT_EQ(sink.last().height(), 64);
    EXPECT_EQ(track->settings().width, 96);
    const auto frames = sink.frames();
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i].timestampUs, frames[i - 1].timestampUs); // stamped when captured, across loops
    track->stop();
    QTest::qWait(100);
    // Unlike the test pattern, a player may still have a frame on its way when stop() is called;
    // the 100 ms before this count let it land, and from here on nothing may follow.
    const int atStop = sink.count();
    QTest::qWait(200);
    EXPECT_EQ(sink.count(), atStop);
}

TEST(VideoFile, OpensTheDevelopmentClipFromOurServer)
{
    // Over HTTP the player reports the media buffered before it has found the picture; the
    // development clip is opened this way, from the models folder our server publishes.
    QTemporaryDir dir;
    // faststart puts the MP4 index ahead of the picture data, so a player reading over HTTP meets
    // it first and need not fetch the end of the file to begin.
    makeClip(dir, QStringLiteral("dev-testclip.mp4"),
             QStringLiteral("videotestsrc num-buffers=24 pattern=ball ! video/x-raw,width=96,height=64,framerate=24/1 ! "
                            "avenc_mpeg4 ! mp4mux faststart=true"));
    // The server picks a free port and names it in its first log line.
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(HEARTHLARK_SERVER_PATH, {"--listen", "127.0.0.1:0", "--models", dir.path()});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray log;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1 (\\d+)"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The output is collected across calls because the line may arrive in pieces, and the
        // whole text is searched each time. On a timeout it also serves as the failure message.
        log += server.readAll();
        match = listening.match(QString::fromUtf8(log));
        return match.hasMatch();
    }, 20000)) << log.toStdString();
    const int port = match.captured(1).toInt();

    QtMediaBackend backend;
    Opened opened = openVideo(backend, QUrl(QString("http://127.0.0.1:%1/models/dev-testclip.mp4").arg(port)));
    ASSERT_TRUE(opened.result.track) << (opened.result.error ? opened.result.error->text().toStdString() : "");
    CollectingSink sink;
    opened.result.track->addSink(&sink);
    // More frames than the clip holds: it started over, seeking in the served file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.count() > 40; }, 60000)) << sink.count();
    EXPECT_EQ(sink.last().width(), 96);
    opened.result.track->stop();
    server.terminate();
    server.waitForFinished(5000);
}

TEST(VideoFile, FailuresHaveTheirTexts)
{
    QTemporaryDir dir;
    const QString audioOnly = makeClip(dir, QStringLiteral("sound.ogg"),
                                       QStringLiteral("audiotestsrc num-buffers=20 ! audioconvert ! vorbisenc ! oggmux"));
    const QString garbage = dir.filePath(QStringLiteral("broken.webm"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the 4096 bytes to disk, so the player finds a file with content but no
    // recognisable format.
    file.close();

    QtMediaBackend backend;
    // A file that plays but carries only sound gets a text of its own, while unreadable content
    // and a missing file share one.
    const struct {
        QUrl url;
        QString text;
    } cases[] = {
        {QUrl::fromLocalFile(audioOnly), texts::videoHasNoPicture()},
        {QUrl::fromLocalFile(garbage), texts::videoNotLoaded()},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.webm"))), texts::videoNotLoaded()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        Opened opened = openVideo(backend, c.url);
        EXPECT_FALSE(opened.result.track);
        ASSERT_TRUE(opened.result.error);
        EXPECT_EQ(opened.result.error->text(), c.text);
    }
}

TEST(Devices, WithoutACameraTheDefaultCameraIsNotFound)
{
    QtMediaBackend backend;
    // The not-found answer can only be seen on a machine without a camera, so elsewhere the test
    // is skipped rather than failed.
    if (!backend.devices().cameras.isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    VideoOpenResult opened;
    bool done = false;
    backend.openCamera({std::nullopt, QSize(1920, 1080), 30}, [&](VideoOpenResult r) {
        opened = std::move(r);
        done = true;
    });
    // Checked without waiting: with no camera present, openCamera has to answer before it returns.
    // The microphone test below allows its answer to come later, through the event loop.
    ASSERT_TRUE(done);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->text(), texts::deviceNotFound());
    backend.openCamera({QStringLiteral("/dev/video9"), QSize(1280, 720), 30}, [&](VideoOpenResult r) { opened = std::move(r); });
    EXPECT_EQ(opened.error->text(), texts::deviceNotFound());
}

TEST(Devices, WithoutAMicrophoneTheOpenFailsAsNotFound)
{
    QtMediaBackend backend;
    if (!backend.devices().mics.isEmpty())
        GTEST_SKIP() << "this machine has a microphone";
    AudioOpenResult opened;
    bool done = false;
    backend.openMicrophone(std::nullopt, [&](AudioOpenResult r) {
        opened = std::move(r);
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_FALSE(opened.track);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->text(), texts::deviceNotFound());
}
