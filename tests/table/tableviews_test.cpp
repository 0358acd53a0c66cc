// The main area, the player tiles, the seat dialog, the context menu and the box drawing layer,
// offscreen over real game documents.
#include "tableviewharness.h"

#include "game/gameevent.h"
#include "net/mediastream.h"
#include "video/trackref.h"

#include <QPointer>
#include <QSGRendererInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

using hl::test::TableViewHarness;

namespace {

// The scene that many of the tests load; the harness wraps it in an Item whose id is root. The
// properties here are the own tile's inputs: a test writes canDraw or areas with setProperty, or
// calls track() and rotation() through invokeMethod, and the bindings carry the values into
// MainArea. While tracking and rotate are null, their buttons stay hidden. toggles and turns count
// the callbacks, so a button click can be checked without a real tracker. countersPlaced is a
// constant here, so a test that changes it must write to the area itself.
const QByteArray kMainArea = R"(
  property bool canDraw: false
  property var areas: null
  property var tracking: null
  property var rotate: null
  property int toggles: 0
  property int turns: 0
  function track(on, status) { tracking = { on: on, status: status, toggle: () => toggles++ } }
  function rotation(degrees) { rotate = { degrees: degrees, turn: () => turns++ } }
  MainArea {
    objectName: "area"; anchors.fill: parent; table: root.table
    ownCanDraw: root.canDraw; ownAreas: root.areas; ownTracking: root.tracking; ownRotate: root.rotate
    countersPlaced: true
  }
  SeatDialog { objectName: "seatDialog"; table: root.table }
)";

// Reads through the property system, so it works for any item type that has a text property. A
// null item gives an empty string, so a failed lookup shows up as a failed comparison instead of a
// crash.
QString text(QQuickItem* item)
{
    return item ? item->property("text").toString() : QString();
}

// Delivers frames until the player's tile shows them.
bool showFrames(TableViewHarness& h, const QString& playerId, hl::media::VideoTrack& track,
                const hl::media::VideoFrame& frame)
{
    // Looked up once, before the wait, so a missing picture is reported once and not on each pass
    // of the loop.
    QQuickItem* picture = h.inTile(playerId, "tilePicture");
    return QTest::qWaitFor(
        [&] {
            // The frame is delivered again on each pass, because a single delivery may not have
            // reached the tile by the time its size is read.
            track.deliver(frame);
            QCoreApplication::processEvents();
            // The table's coalescer runs on the manual clock, which stands still unless moved.
            // Each pass therefore adds 40 ms of table time, while the 5000 ms limit of the wait is
            // real time.
            h.table.clock.advance(40);
            // Only the size is compared, so a frame as large as the picture already on show meets
            // the condition on the first pass.
            return picture && picture->property("pictureSize").toSize() == QSize(frame.width(), frame.height());
        },
        5000);
}

// Makes the own tile show a picture of the given size.
struct OwnPicture {
    // Builds the track, hands it to the model as the own video and waits for the picture. A
    // constructor cannot return the outcome, so it is left in `shown`, which tests assert before
    // they click on the picture.
    OwnPicture(TableViewHarness& h, int width, int height)
        : track(std::make_shared<hl::media::VideoTrack>()), ref(track, h.table.coalescer)
    {
        // The model is given the address of a member, so this object must stay in place and in
        // scope for as long as the test looks at the tile.
        h.model->setOwnVideo(&ref);
        shown = showFrames(h, h.model->ownId(), *track, hl::test::solidFrame(width, height));
    }
    // Must stay declared before ref: members are initialised in declaration order, and ref is
    // built from this pointer.
    std::shared_ptr<hl::media::VideoTrack> track;
    hl::video::TrackRef ref;
    bool shown = false;
};

} // namespace

// Item identity is checked by comparing pointers before and after two kinds of change: another
// layout with a spotlight, and a new seat order. If the view rebuilt its tiles, the name would
// still be found but the pointer would differ.
TEST(MainArea, ATileStaysTheSameItemWhenItsBoxChanges)
{
    TableViewHarness h;
    // A fatal assertion only leaves the function it is in. The wrapper makes a failure during
    // loading end the test as well, before anything uses the window.
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    // The harness's default size, on which the position below depends: gaps of 8 px leave (1216 -
    // 24) / 2 = 596 for a column, so the second one starts at 8 + 596 + 8 = 612.
    EXPECT_EQ(h.model->areaSize(), QSizeF(1216, 716));
    // A QPointer becomes null when its item is destroyed, so the last check of this test can tell
    // a surviving tile from a deleted one.
    QPointer<QQuickItem> tile = h.require("playerTile-b");
    QQuickItem* picture = h.inTile("b", "tilePicture");
    ASSERT_TRUE(tile);
    // Three tiles in 1216 x 716: a 2 x 2 grid of 596 px wide cells.
    EXPECT_EQ(tile->position(), QPointF(8 + (1216 - 24) / 2.0 + 8, 8));

    h.model->setLayout("spotlight");
    h.model->spotlightPlayer("b");
    EXPECT_EQ(h.item("playerTile-b"), tile.data());
    EXPECT_EQ(h.inTile("b", "tilePicture"), picture);
    // It glides to its new box.
    HL_ASSERT_SOON(tile->position() == h.model->data(h.model->index(1), hl::table::TableModel::BoxRole).toRectF().topLeft());

    // Reversing the order moves the players on both sides of b, and b's tile and picture have to
    // survive that too.
    h.table["a"].setSeats({"c", "b", "a"});
    h.table.sync();
    EXPECT_EQ(h.item("playerTile-b"), tile.data());
    EXPECT_EQ(h.inTile("b", "tilePicture"), picture);
    EXPECT_TRUE(tile);
}

TEST(PlayerTile, PlaceholdersAndNameplateFollowTheConnection)
{
    TableViewHarness h;
    // Only c gets a peer entry. Player b has none and so counts as disconnected, while a is the
    // own player, whose tile reports the camera and not a connection.
    h.model->setPeers({[] {
        hl::net::PeerSummary peer;
        peer.id = "c";
        peer.connection = "connecting";
        return peer;
    }()});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));

    EXPECT_EQ(text(h.inTile("a", "placeholderText")), "Your camera is off");
    EXPECT_FALSE(h.shown(h.inTile("a", "placeholderIcon")));
    EXPECT_EQ(text(h.inTile("b", "placeholderText")), "Disconnected");
    EXPECT_TRUE(h.shown(h.inTile("b", "placeholderIcon")));
    EXPECT_EQ(text(h.inTile("c", "placeholderText")), "Connecting\u2026");
    EXPECT_FALSE(h.shown(h.inTile("c", "placeholderIcon")));

    EXPECT_TRUE(h.shown(h.inTile("a", "youText")));
    EXPECT_FALSE(h.shown(h.inTile("b", "youText")));
    EXPECT_FALSE(h.shown(h.inTile("a", "warningDot")));
    EXPECT_FALSE(h.shown(h.inTile("b", "warningDot"))); // absent: the placeholder says it
    // A peer that is still connecting has the dot as well as the placeholder text, unlike the
    // absent b.
    EXPECT_TRUE(h.shown(h.inTile("c", "warningDot")));
    EXPECT_EQ(text(h.inTile("c", "nameText")), "Pc");

    // Without a picture there is nothing to click and no action row.
    EXPECT_FALSE(h.shown(h.inTile("a", "hitLayer")));
    EXPECT_FALSE(h.shown(h.inTile("a", "actionRow")));
}

TEST(PlayerTile, AClickMapsToThePictureAndTheBarsAreInert)
{
    // With a single player the tile fills the whole area inside the 8 px margin, which keeps the
    // click positions below easy to work out.
    TableViewHarness h({"a"});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    // One tile of 1200 x 700 at (8, 8) showing a 480 x 700 picture: bars of 360 px at each side.
    OwnPicture own(h, 480, 700);
    ASSERT_TRUE(own.shown);
    // The picture is as high as the tile, so it is only centred sideways: (1200 - 480) / 2 = 360.
    EXPECT_EQ(h.inTile("a", "frameLayer")->position(), QPointF(360, 0));
    EXPECT_EQ(h.inTile("a", "frameLayer")->width(), 480);
    QSignalSpy identify(h.model.get(), &hl::table::TableModel::identifyRequested);
    h.settle();

    // Both clicks fall in the left bar. The second, at 359, is on the last pixel before the
    // picture starts at 360, so it pins down the edge.
    h.clickAt({8 + 100, 8 + 350});
    h.clickAt({8 + 359, 8 + 350});
    EXPECT_EQ(identify.count(), 0);
    // 840 is 360 + 480, the picture's right edge, which still counts as a hit and maps to x = 1.
    // The height gives 350 / 700 = 0.5.
    h.clickAt({8 + 840, 8 + 350});
    ASSERT_EQ(identify.count(), 1);
    EXPECT_EQ(identify[0][0].toString(), "a");
    EXPECT_EQ(identify[0][1].toPointF(), QPointF(1, 0.5));
    // Inside the picture: (600 - 360) / 480 = 0.5 across and 175 / 700 = 0.25 down.
    h.clickAt({8 + 600, 8 + 175});
    ASSERT_EQ(identify.count(), 2);
    EXPECT_EQ(identify[1][1].toPointF(), QPointF(0.5, 0.25));

    // A right-click without a tracked card there opens no menu.
    h.clickAt({8 + 600, 8 + 175}, Qt::RightButton);
    EXPECT_FALSE(h.shown("contextMenuItem0"));
}

// Pictures and shaders need a GPU scene graph: CTest runs this under Xvfb.
TEST(TilePicture, ALostPlayersPictureTurnsGreyAtHalfBrightness)
{
    // Player b's video comes in through a peer's stream here, not through setOwnVideo, so the
    // peers are set before the scene is loaded.
    TableViewHarness h({"a", "b"});
    auto track = std::make_shared<hl::media::VideoTrack>();
    hl::net::PeerSummary peer;
    peer.id = "b";
    peer.connection = "connected";
    peer.stream = std::make_shared<hl::net::MediaStream>(hl::net::MediaStream{track, nullptr});
    h.model->setPeers({peer});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    if (h.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        GTEST_SKIP() << "the software scene graph draws no video: run under Xvfb";
    // Pure red in video-range YUV. The limits on red and green below leave room for rounding in
    // the colour conversion.
    const hl::media::VideoFrame red = hl::test::solidFrame(64, 36, 81, 90, 240);
    ASSERT_TRUE(showFrames(h, "b", *track, red));
    QQuickItem* tile = h.require("playerTile-b");
    // Grabs the window anew on each call and reads the pixel at the tile's centre, so the colour
    // is what was really drawn and not a property's value.
    const auto middle = [&] {
        const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        return h.window->grabWindow().pixelColor(at);
    };
    const QColor before = middle();
    EXPECT_GT(before.red(), 200);
    EXPECT_LT(before.green(), 40);
    EXPECT_FALSE(h.shown(h.inTile("b", "outMarker")));

    // The life change is pushed in b's own document. The sync is needed to carry it to a's
    // document, which the model reads.
    h.table["b"].push(hl::game::build::life("b", -40));
    h.table.sync();
    EXPECT_TRUE(h.shown(h.inTile("b", "outMarker")));
    ASSERT_TRUE(showFrames(h, "b", *track, red));
    const QColor after = middle();
    // Near-equal channels mean grey. The brightness follows from the red weight of luma: 0.299 *
    // 255 is about 76, and half of that is about 38, give or take 10.
    EXPECT_NEAR(after.red(), after.green(), 4);
    EXPECT_NEAR(after.green(), after.blue(), 4);
    EXPECT_NEAR(after.red(), 0.299 * 255 / 2, 10);
}

TEST(PlayerTile, ButtonsToggleModesAndEscapeEndsThemAll)
{
    TableViewHarness h({"a", "b"});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    // The action row is hidden while the tile has no picture, so the buttons can only be tested
    // once one is showing.
    OwnPicture own(h, 640, 360);
    ASSERT_TRUE(own.shown);
    h.root->setProperty("canDraw", true);
    h.root->setProperty("areas", QVariantMap{{"hint", "Box what tracking should ignore"}});
    QCoreApplication::processEvents();
    QQuickItem* tile = h.require("playerTile-a");
    QQuickItem* hint = h.inTile("a", "hintLine");
    EXPECT_FALSE(h.shown(hint));
    EXPECT_TRUE(h.shown(h.inTile("a", "drawButton")));
    EXPECT_TRUE(h.shown(h.inTile("a", "areasButton")));
    EXPECT_FALSE(h.shown(h.inTile("a", "rotateButton")));
    EXPECT_FALSE(h.shown(h.inTile("a", "trackingButton")));
    EXPECT_FALSE(h.shown(h.inTile("b", "drawButton"))); // the inputs are the own tile's

    h.click(h.inTile("a", "counterButton"));
    EXPECT_TRUE(tile->property("placing").toBool());
    EXPECT_EQ(text(h.inTile("a", "counterButton")), "Cancel");
    EXPECT_TRUE(h.shown(hint));
    EXPECT_EQ(text(h.inTile("a", "hintText")), "Click a card to place a counter \u00b7 ");
    EXPECT_EQ(text(h.inTile("a", "hintTail")), " to cancel");

    // While placing, a click on the picture places rather than identifies.
    QSignalSpy identify(h.model.get(), &hl::table::TableModel::identifyRequested);
    // The tile is known here only as a QQuickItem and the signal belongs to its QML type, so the
    // spy needs the signal's text form instead of a member pointer.
    QSignalSpy placed(tile, SIGNAL(counterPointChosen(QPointF)));
    // The picture is centred in the tile, so the tile's middle is sure to lie on it and not on a
    // bar.
    h.clickAt(tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
    EXPECT_EQ(identify.count(), 0);
    EXPECT_EQ(placed.count(), 1);
    EXPECT_FALSE(tile->property("placing").toBool()) << "placing a counter ends placement";
    // The click has to reach the game document as a stored counter, not just end the mode in the
    // view.
    EXPECT_EQ(h.table["a"].getSnapshot()->cardCounters.size(), 1);

    h.click(h.inTile("a", "counterButton"));
    // Placing and drawing can be on together, which sets up the check that one Escape ends both.
    h.click(h.inTile("a", "drawButton"));
    EXPECT_TRUE(tile->property("drawing").toBool());
    EXPECT_TRUE(tile->property("placing").toBool());
    EXPECT_TRUE(h.shown(h.inTile("a", "boxDrawLayer")));
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(tile->property("drawing").toBool());
    EXPECT_FALSE(tile->property("placing").toBool());
    EXPECT_FALSE(h.shown(hint));

    // Areas ends the other modes; the action row steps aside while editing.
    h.click(h.inTile("a", "counterButton"));
    h.click(h.inTile("a", "areasButton"));
    EXPECT_TRUE(tile->property("editing").toBool());
    EXPECT_FALSE(tile->property("placing").toBool());
    EXPECT_FALSE(h.shown(h.inTile("a", "actionRow")));
    EXPECT_EQ(text(h.inTile("a", "hintText")), "Box what tracking should ignore \u00b7 ");
    EXPECT_EQ(text(h.inTile("a", "hintTail")), " when done");
    EXPECT_DOUBLE_EQ(h.inTile("a", "nameplate")->opacity(), 0.15);
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(tile->property("editing").toBool());
    EXPECT_TRUE(h.shown(h.inTile("a", "actionRow")));

    // Drawing ends when drawing stops being offered (tracking switched off).
    h.click(h.inTile("a", "drawButton"));
    EXPECT_TRUE(tile->property("drawing").toBool());
    // QML bindings are evaluated as soon as the property is written, so the mode has already ended
    // on the next line without any events being processed.
    h.root->setProperty("canDraw", false);
    EXPECT_FALSE(tile->property("drawing").toBool());
}

TEST(PlayerTile, TheTrackingSwitchAndRotationFollowTheirInputs)
{
    TableViewHarness h({"a", "b"});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    OwnPicture own(h, 640, 360);
    ASSERT_TRUE(own.shown);
    QQuickItem* tracking = h.inTile("a", "trackingButton");
    QQuickItem* rotate = h.inTile("a", "rotateButton");
    EXPECT_FALSE(h.shown(tracking));
    EXPECT_FALSE(h.shown(rotate));

    // One state of the tracking switch: the two arguments given to track(), then the label and
    // tooltip the button should show for them.
    struct Case {
        bool on;
        QVariantMap status;
        QString label;
        QString tooltip;
    };
    // Between them the cases cover the switched-off state, singular and plural card counts, the
    // scan time in the tooltip, a failure whose reason becomes the tooltip, and loading.
    const QList<Case> cases{
        {false, {{"state", "watching"}}, "Track cards",
         "Log the cards you play and tap, and show your untapped mana to the table"},
        {true, {{"state", "watching"}, {"cards", 1}, {"ms", 120}}, "Tracking 1 card",
         "Tracking the cards on your camera (120 ms per scan). Click to stop."},
        {true, {{"state", "watching"}, {"cards", 3}, {"ms", 80}}, "Tracking 3 cards",
         "Tracking the cards on your camera (80 ms per scan). Click to stop."},
        {true, {{"state", "unavailable"}, {"reason", "No GPU"}}, "Tracking unavailable", "No GPU"},
        {true, {{"state", "loading"}}, "Starting tracking…", "Loading the recognition models"},
    };
    // The cases run one after another on the same button, so each also checks that nothing is left
    // over from the one before.
    for (const Case& c : cases) {
        // Parameters of a QML function without declared types are QVariants, so the arguments have
        // to be passed as such for the call to be found.
        QMetaObject::invokeMethod(h.root, "track", Q_ARG(QVariant, c.on), Q_ARG(QVariant, c.status));
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.shown(tracking));
        EXPECT_EQ(text(tracking), c.label);
        EXPECT_EQ(tracking->property("toolTipText").toString(), c.tooltip) << c.label.toStdString();
    }
    EXPECT_FALSE(h.shown(h.inTile("b", "trackingButton")));
    // The callback only raises the counter and leaves `on` as it was, so one click must give
    // exactly 1. The last case is still in force, so this also shows that the button works while
    // tracking is loading.
    h.click(tracking);
    EXPECT_EQ(h.root->property("toggles").toInt(), 1);

    QMetaObject::invokeMethod(h.root, "rotation", Q_ARG(QVariant, 90));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.shown(rotate));
    EXPECT_EQ(rotate->property("toolTipText").toString(),
              "Rotate your camera 90° clockwise, so cards look upright to everyone (now 90°)");
    h.click(rotate);
    // Clicking calls turn() and changes no angle by itself; the degrees come only from the input.
    EXPECT_EQ(h.root->property("turns").toInt(), 1);
}

TEST(PlayerTile, ACompactTileShowsOnlyTheSpotlightButton)
{
    TableViewHarness h;
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    OwnPicture own(h, 640, 360);
    ASSERT_TRUE(own.shown);
    // Without this the draw button would be hidden anyway, and its absence below would say nothing
    // about compact tiles.
    h.root->setProperty("canDraw", true);
    h.model->setLayout("spotlight");
    // Giving the spotlight to b is what makes a's tile compact.
    h.model->spotlightPlayer("b");
    QCoreApplication::processEvents();

    EXPECT_TRUE(h.require("playerTile-a")->property("compact").toBool());
    QQuickItem* spotlight = h.inTile("a", "spotlightButton");
    EXPECT_TRUE(h.shown(spotlight));
    EXPECT_EQ(spotlight->property("toolTipText").toString(), "Show Pa's camera big until the turn passes");
    for (const char* name : {"drawButton", "areasButton", "rotateButton", "trackingButton", "counterButton"})
        EXPECT_FALSE(h.shown(h.inTile("a", name))) << name;
    EXPECT_FALSE(h.shown(h.inTile("a", "markers")));
    // A compact tile without a picture still offers the spotlight.
    EXPECT_TRUE(h.shown(h.inTile("c", "spotlightButton")));

    // The click moves the spotlight to a, so its tile grows: the button just clicked disappears
    // and the counter button comes back.
    h.click(spotlight);
    EXPECT_EQ(h.model->spotlight(), "a");
    EXPECT_FALSE(h.require("playerTile-a")->property("compact").toBool());
    EXPECT_FALSE(h.shown(h.inTile("a", "spotlightButton")));
    EXPECT_TRUE(h.shown(h.inTile("a", "counterButton")));
}

TEST(SeatDialog, ReordersItsOwnCopyAndSavesOnlyOnSave)
{
    TableViewHarness h;
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    // The dialog is a popup and not a visual item, so it is looked up as an object; its rows and
    // buttons are found as items once it is open.
    QObject* dialog = h.object("seatDialog");
    // Opens the dialog and lets it lay out, since the clicks that follow are aimed at the
    // positions of its buttons.
    const auto open = [&] {
        QMetaObject::invokeMethod(dialog, "open");
        QCoreApplication::processEvents();
        h.settle();
    };
    const auto enabled = [&](const QString& name) { return h.require(name)->isEnabled(); };

    open();
    EXPECT_TRUE(dialog->property("visible").toBool());
    // The first player cannot move up and the last cannot move down; the other arrows are enabled.
    EXPECT_FALSE(enabled("seatUp-a"));
    EXPECT_TRUE(enabled("seatDown-a"));
    EXPECT_TRUE(enabled("seatUp-c"));
    EXPECT_FALSE(enabled("seatDown-c"));
    EXPECT_EQ(h.require("seatUp-b")->property("toolTipText").toString(), "Move Pb up");

    // The dialog's order is now b, a, c, so b loses its up arrow and a gains one and becomes
    // number 2.
    h.click("seatDown-a");
    EXPECT_FALSE(enabled("seatUp-b"));
    EXPECT_TRUE(enabled("seatUp-a"));
    // Searched within a's row, so that the number read is the one belonging to that player.
    EXPECT_EQ(text(hl::test::findItem(h.require("seatRow-a"), "seatNumber")), "2");
    h.click("seatCancel");
    EXPECT_FALSE(dialog->property("visible").toBool());
    // Counts the seat events in the document itself, so even a save that leaves the order
    // unchanged would be noticed.
    EXPECT_EQ(h.table.seatsEvents("a"), 0);
    EXPECT_EQ(h.model->seatedIds(), QStringList({"a", "b", "c"}));

    // Reopened, it starts from the game's order again; saving it unchanged still records it.
    open();
    EXPECT_FALSE(enabled("seatUp-a"));
    h.click("seatSave");
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(h.table.seatsEvents("a"), 1);

    open();
    // Escape has to discard the move just as Cancel does, so the count stays at 1.
    h.click("seatUp-c");
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(h.table.seatsEvents("a"), 1);

    open();
    // One step up from a, b, c gives a, c, b. Had the move dropped by Escape been kept, c would
    // now end up first.
    h.click("seatUp-c");
    h.click("seatSave");
    EXPECT_EQ(h.table.seatsEvents("a"), 2);
    EXPECT_EQ(h.model->seatedIds(), QStringList({"a", "c", "b"}));
}

TEST(ContextMenu, OpensInsideTheWindowAndClosesOnEscapeAndResize)
{
    TableViewHarness h;
    ASSERT_NO_FATAL_FAILURE(h.load(R"(
      ContextMenu {
        objectName: "menu"; title: "Sol Ring"
        items: [{ text: "Untrack", toolTip: "Stop" }, { text: "Other" }]
      }
    )", 800, 600));
    QObject* menu = h.object("menu");
    // The text form of the signal is needed because the menu is only known as a QObject.
    QSignalSpy activated(menu, SIGNAL(activated(int)));
    // Sets the wanted position before opening. The menu works out its own x and y from it, and
    // those are what the test reads.
    const auto openAt = [&](QPointF at) {
        menu->setProperty("position", at);
        QMetaObject::invokeMethod(menu, "open");
        QCoreApplication::processEvents();
        h.settle();
    };

    // Only 10 px from the bottom right corner, so the menu cannot fit and is pushed back to 8 px
    // from both edges. A menu 200 px wide would sit at x = 800 - 200 - 8 = 592.
    openAt({790, 590});
    const double width = menu->property("width").toDouble();
    const double height = menu->property("height").toDouble();
    EXPECT_GE(width, 180);
    EXPECT_LE(width, 280);
    EXPECT_DOUBLE_EQ(menu->property("x").toDouble(), 800 - width - 8);
    EXPECT_DOUBLE_EQ(menu->property("y").toDouble(), 600 - height - 8);
    EXPECT_EQ(h.require("contextMenuItem0")->height(), 32);
    // The first entry takes the focus on opening, so the keyboard works at once.
    EXPECT_TRUE(h.require("contextMenuItem0")->hasActiveFocus());
    EXPECT_EQ(text(h.require("contextMenuTitle")), "Sol Ring");
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(menu->property("visible").toBool());

    openAt({100, 120});
    EXPECT_DOUBLE_EQ(menu->property("x").toDouble(), 100);
    EXPECT_DOUBLE_EQ(menu->property("y").toDouble(), 120);
    h.click("contextMenuItem1");
    ASSERT_EQ(activated.count(), 1);
    // The signal carries the entry's index counted from zero, so the second entry gives 1.
    EXPECT_EQ(activated[0][0].toInt(), 1);

    openAt({100, 120});
    h.window->resize(700, 600);
    // The new size may reach the scene later through the event loop, so the test waits for the
    // menu to close instead of checking at once.
    HL_ASSERT_SOON(!menu->property("visible").toBool());

    openAt({100, 120});
    // Outside the menu: it starts at x = 100 and is at most 280 px wide, so it ends by 380. The
    // point is still inside the window, now 700 px wide.
    h.clickAt({600, 500});
    EXPECT_FALSE(menu->property("visible").toBool());
}

TEST(BoxDrawLayer, ReportsClampedBoxesAndDropsTinyOnes)
{
    TableViewHarness h;
    ASSERT_NO_FATAL_FAILURE(h.load(R"(
      BoxDrawLayer { objectName: "layer"; x: 100; y: 100; width: 400; height: 200 }
    )", 800, 600));
    QQuickItem* layer = h.require("layer");
    QSignalSpy done(layer, SIGNAL(done(QVariant)));
    // Presses, moves by way of the midpoint and releases, all in window coordinates; the layer's
    // own corner is at (100, 100).
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(h.window, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(h.window, (from + to) / 2);
        QTest::mouseMove(h.window, to);
        QTest::mouseRelease(h.window, Qt::LeftButton, Qt::NoModifier, to);
        QCoreApplication::processEvents();
    };

    // Dragged up and left beyond the layer: clamped at its edge, corners in order.
    drag({300, 200}, {50, 20});
    ASSERT_EQ(done.count(), 1);
    const QVariantList box = done[0][0].toList();
    // Fatal, because the lines below index the list.
    ASSERT_EQ(box.size(), 4);
    // The box is left, top, right and bottom as fractions of the layer. The drag began at (200,
    // 100) within the layer, which is 200 / 400 = 0.5 and 100 / 200 = 0.5, and its end is clamped
    // to the corner at 0, 0.
    EXPECT_DOUBLE_EQ(box[0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(box[1].toDouble(), 0);
    EXPECT_DOUBLE_EQ(box[2].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(box[3].toDouble(), 0.5);

    // 6 px of 400 is 0.015: dropped.
    drag({100, 200}, {106, 260});
    EXPECT_EQ(done.count(), 1);
    // One pixel more gives 7 / 400 = 0.0175, which is kept, so the limit lies between 0.015 and
    // that. The height is 60 / 200 = 0.3 in both drags, so the width alone decides.
    drag({100, 200}, {107, 260});
    EXPECT_EQ(done.count(), 2);
}

TEST(PlayerTile, NoCounterButtonUntilSomethingPlacesCounters)
{
    TableViewHarness h({"a", "b"});
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    OwnPicture own(h, 640, 360);
    ASSERT_TRUE(own.shown);
    EXPECT_TRUE(h.shown(h.inTile("a", "counterButton")));
    // Written on the area itself, which replaces the constant from the scene. The picture stays,
    // so the button can only vanish because of this switch.
    h.require("area")->setProperty("countersPlaced", false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.shown(h.inTile("a", "counterButton")));
}
