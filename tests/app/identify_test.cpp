// Identifying cards on the real game screen: the program at a table on our server on loopback,
// its camera the drawn test pattern, a recognition worker the test drives, the card database's
// fixture service. The warm-up, the identify panel and the mark on the own tile, and two quick
// clicks of which only the second answer shows.
#include "viewharness.h"

#include "core/settingkeys.h"

#include "net/nettestsupport.h"
#include "recognition/fakeworker.h"
#include "support/cardfixtureserver.h"

#include "app/approotmodel.h"
#include "app/gamescreenmodel.h"
#include "game/gamestate.h"
#include "media/videotrack.h"
#include "recognition/identifypanelmodel.h"
#include "video/frameconversion.h"
#include "video/qtmediabackend.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>

using hl::test::FakeWorker;
using hl::test::ViewHarness;
using namespace hl;

namespace {

// Qt Multimedia's drawn test pattern as the desk camera.
class TestPatternCamera final : public video::MediaBackend {
public:
    [[nodiscard]] video::DeviceLists devices() const override { return {{{"desk", "Desk camera"}}, {}}; }
    void setDevicesChangedHandler(std::function<void()>) override { }
    void openCamera(const CameraRequest&, VideoDone done) override { m_real.openTestPattern({640, 360}, std::move(done)); }
    void openTestPattern(QSize size, VideoDone done) override { m_real.openTestPattern(size, std::move(done)); }
    void openVideo(const QUrl& url, VideoDone done) override { m_real.openVideo(url, std::move(done)); }
    void openMicrophone(const std::optional<QString>&, AudioDone done) override { done({}); }

private:
    video::QtMediaBackend m_real;
};

// The card database's stand-in, named to the program for as long as the test runs.
struct CardService {
    test::CardFixtureServer fixtures{QStringLiteral(HEARTHLARK_CARD_FIXTURES)};
    CardService() { qputenv("HEARTHLARK_CARD_DATABASE_URL", fixtures.base().toUtf8()); }
    ~CardService() { qunsetenv("HEARTHLARK_CARD_DATABASE_URL"); }
};

struct IdentifyTable {
    CardService cards;
    test::TestServer server;
    ViewHarness h{{}, {}, [] { return std::make_unique<TestPatternCamera>(); }};
    std::shared_ptr<FakeWorker::Shared> worker = std::make_shared<FakeWorker::Shared>();

    void sit()
    {
        ASSERT_TRUE(server.start());
        h.window->window()->resize(1280, 800);
        h.window->model()->setRecognitionWorker(FakeWorker::factory(worker));
        h.window->model()->join({"ROOM42", "Alex", server.url()});
        HL_ASSERT_SOON(game() && game()->ready());
        ASSERT_TRUE(QTest::qWaitFor([&] { return game()->state() && game()->state()->seated(game()->ownId()); }, 15000));
        // The own picture is on the tile and its track has a frame to identify.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto track = std::dynamic_pointer_cast<media::VideoTrack>(game()->session()->ownVideo());
                return ownHitLayer() && ownHitLayer()->isVisible() && track && video::grabFrame(*track).has_value();
            },
            15000));
    }
    app::GameScreenModel* game() const { return h.window->model()->game(); }
    QQuickItem* ownTile() const { return h.item("playerTile-" + game()->ownId()); }
    QQuickItem* ownHitLayer() const { return ownTile() ? ViewHarness::findIn(ownTile(), "hitLayer") : nullptr; }
    std::vector<recognition::IdentifyMessage> identifies() const
    {
        std::vector<recognition::IdentifyMessage> found;
        for (const auto& m : worker->posted)
            if (const auto* identify = std::get_if<recognition::IdentifyMessage>(&m))
                found.push_back(*identify);
        return found;
    }
    bool inOwnTile(const QString& name) const
    {
        QQuickItem* item = ownTile() ? ViewHarness::findIn(ownTile(), name) : nullptr;
        return item && item->isVisible();
    }
};

} // namespace

TEST(IdentifyOnTheTable, WarmsUpFiveSecondsAfterOpeningAndShowsOnlyTheNewestOfTwoClicks)
{
    IdentifyTable t;
    // Card tracking asks for the models as soon as it starts; with it off only the warm-up does.
    t.h.local.write(settings::kTrackCards, "false");
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;

    // The warm-up: the worker starts and loads 5000 ms after the screen opened, unasked.
    h.clock.advance(app::GameScreenModel::kWarmUpDelayMs - 1);
    EXPECT_EQ(t.worker->made, 0);
    h.clock.advance(1);
    ASSERT_EQ(t.worker->made, 1);
    ASSERT_EQ(t.worker->posted.size(), 1u);
    EXPECT_EQ(std::get<recognition::InitMessage>(t.worker->posted[0]).baseUrl,
              QStringLiteral("http://127.0.0.1:%1/models/").arg(QUrl(t.server.url()).port()));
    EXPECT_FALSE(h.shown("identifyPanel"));

    // Two clicks on the own picture, far apart.
    QQuickItem* hit = t.ownHitLayer();
    h.click(hit, Qt::LeftButton, QPointF(hit->width() * 0.3, hit->height() * 0.3));
    HL_ASSERT_SOON(h.shown("identifyPanel"));
    EXPECT_EQ(h.prop("identifyHeading", "text").toString(), "On your camera");
    EXPECT_EQ(h.prop("identifyWaitingText", "text").toString(), "Identifying\u2026");
    HL_ASSERT_SOON(t.inOwnTile("identifySpinner"));
    h.click(hit, Qt::LeftButton, QPointF(hit->width() * 0.7, hit->height() * 0.6));
    ASSERT_EQ(t.identifies().size(), 2u);
    const auto first = t.identifies()[0];
    const auto second = t.identifies()[1];
    EXPECT_LT(first.point.x(), second.point.x());
    EXPECT_EQ(first.frame.format(), QImage::Format_RGB888);

    // The second answer shows; the first, coming later, does not replace it.
    t.worker->live->answer(recognition::ResultMessage{second.id, test::resultNamed("Llanowar Elves", "73542493-cd0b-4bb7-a5b8-8f889c76e4d6")});
    t.worker->live->answer(recognition::ResultMessage{first.id, test::resultNamed("Sol Ring", "1b59533a-3e38-495d-873e-2f89fbd08494")});
    recognition::IdentifyPanelModel* panel = t.game()->identifyPanel();
    HL_ASSERT_SOON(panel->card().value("name").toString() == "Llanowar Elves");
    EXPECT_EQ(h.prop("identifyBadgeText", "text").toString(), "Confident match");
    EXPECT_EQ(h.prop("identifyFooter", "text").toString(), "cpu \u00b7 45 ms \u00b7 card detector \u00b7 models demo-1");
    HL_ASSERT_SOON(!t.inOwnTile("identifySpinner"));
    EXPECT_TRUE(t.inOwnTile("identifyOutline")) << "the found outline is drawn on the own tile";

    // 64 px below the top, 356 px from the right beside the sidebar, 16 px without it.
    QQuickItem* shownPanel = h.require("identifyPanel");
    const QRectF box = shownPanel->mapRectToScene(QRectF(0, 0, shownPanel->width(), shownPanel->height()));
    EXPECT_EQ(box.top(), 64);
    EXPECT_EQ(box.width(), 320);
    EXPECT_EQ(box.right(), 1280 - 356);

    // Drawn in the theme; with HEARTHLARK_GRAB_DIR set the panel and the tile are saved there.
    HL_ASSERT_SOON(h.shown("cardPicture"));
    for (int i = 0; i < 8; ++i) { // the outline's fade, and the picture paced onto the screen
        QTest::qWait(40);
        h.clock.advance(50);
    }
    const QImage image = h.window->window()->grabWindow();
    const QPoint inside = box.topLeft().toPoint() + QPoint(6, box.height() - 6);
    EXPECT_EQ(QColor(image.pixel(inside)).name(), "#151820") << "the panel's surface";
    if (const QString dir = qEnvironmentVariable("HEARTHLARK_GRAB_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(dir).filePath("identify-panel.png")));
    }
    t.game()->setSidebarOpen(false);
    HL_ASSERT_SOON(shownPanel->mapRectToScene(QRectF(0, 0, shownPanel->width(), 1)).right() == 1280 - 16);

    h.click("identifyShowToTable");
    HL_ASSERT_SOON(h.prop("toastText", "text").toString() == "Showed Llanowar Elves to the table");

    // Escape closes the panel and the mark goes with it.
    h.key(Qt::Key_Escape);
    HL_ASSERT_SOON(!h.shown("identifyPanel"));
    EXPECT_FALSE(t.inOwnTile("identifyMark"));
}

TEST(IdentifyOnTheTable, ABoxDrawnOnTheOwnTileIdentifiesWithItsOutline)
{
    IdentifyTable t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    ASSERT_TRUE(t.game()->trackCards());
    t.game()->table()->drawRequested(t.game()->ownId(), {QPointF(0.2, 0.1), QPointF(0.4, 0.1), QPointF(0.4, 0.5),
                                                         QPointF(0.2, 0.5)});
    ASSERT_EQ(t.identifies().size(), 1u);
    const auto request = t.identifies()[0];
    ASSERT_TRUE(request.quad.has_value());
    EXPECT_EQ((*request.quad)[2], QPointF(0.4, 0.5));
    EXPECT_DOUBLE_EQ(request.point.x(), 0.3);
    EXPECT_DOUBLE_EQ(request.point.y(), 0.3);
    HL_ASSERT_SOON(t.inOwnTile("identifyOutline")) << "the drawn outline shows while waiting";
    EXPECT_TRUE(t.inOwnTile("identifySpinner"));

    // A box on another player's tile is not an identification.
    t.game()->table()->drawRequested("someone-else", {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    EXPECT_EQ(t.identifies().size(), 1u);
    (void)h;
}

TEST(IdentifyOnTheTable, CardTrackingFollowsItsSwitch)
{
    IdentifyTable t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    app::GameScreenModel* game = t.game();
    ASSERT_TRUE(game->trackCards()) << "on by default";
    EXPECT_EQ(t.worker->made, 1) << "tracking asks for the models at once";
    EXPECT_EQ(game->trackingStatus().value("state"), "starting");
    ASSERT_TRUE(game->tracker() && game->tracker()->running());
    game->setTrackCards(false);
    EXPECT_FALSE(game->tracker()->running());
    EXPECT_EQ(game->trackingStatus().value("state"), "off");
    EXPECT_FALSE(game->state()->boards.contains(game->ownId()));
}
