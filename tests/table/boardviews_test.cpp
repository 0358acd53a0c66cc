// Counters and virtual cards on the pictures, offscreen over real game documents: placing,
// dragging, dropping off the picture, the editor, wheel and keys, the virtual card menu, and the
// layers' order over the picture.
#include "tableviewharness.h"

#include "net/mediastream.h"
#include "video/trackref.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

using hl::test::TableViewHarness;

namespace {

// Drives counters and virtual cards in a loaded scene with synthetic mouse, wheel and key input,
// then checks both the items on screen and the records in the game document. A test creates the
// harness, puts a Board over it, loads the area and waits for pictures on both tiles before it
// acts. Positions are fractions of the picture: Board::at turns them into window points and
// positionOf turns window points back, so the checks hold at whatever size the tiles get. When a
// test edits the document directly, it processes events before it looks up the items that follow
// from the edit.
const QByteArray kMainArea = R"(
  MainArea { objectName: "area"; anchors.fill: parent; table: root.table }
)";

// Delivers frames until the player's tile shows them.
bool showFrames(TableViewHarness& h, const QString& playerId, hl::media::VideoTrack& track, int width, int height)
{
    // Looked up once, before polling. If the tile has no such item, the condition below stays
    // false and the function returns false after the timeout rather than crashing.
    QQuickItem* picture = h.inTile(playerId, "tilePicture");
    const hl::media::VideoFrame frame = hl::test::solidFrame(width, height);
    return QTest::qWaitFor(
        [&] {
            // The same frame is delivered again on each poll, so a delivery that arrives before
            // the tile is ready costs only one more round.
            track.deliver(frame);
            QCoreApplication::processEvents();
            // The harness clock is moved by hand, 40 per poll, while the 5000 ms limit of qWaitFor
            // runs in real time.
            h.table.clock.advance(40);
            return picture && picture->property("pictureSize").toSize() == QSize(width, height);
        },
        5000);
}

// A board on the pictures of the own player "a" (a 640 x 360 picture) and of "b" (the same).
struct Board {
    // The peer's stream holds peerTrack and no second track, while the own picture reaches the
    // model as a TrackRef. Nothing is visible yet: the scene has to be loaded and showPictures
    // called before positions mean anything.
    explicit Board(TableViewHarness& h) : h(h), ownRef(ownTrack, h.table.coalescer)
    {
        hl::net::PeerSummary peer;
        peer.id = "b";
        peer.connection = "connected";
        peer.stream = std::make_shared<hl::net::MediaStream>(hl::net::MediaStream{peerTrack, nullptr});
        h.model->setPeers({peer});
        h.model->setOwnVideo(&ownRef);
    }
    // Call after loading, with ASSERT_TRUE.
    bool showPictures()
    {
        // The && makes "b" wait for "a", so a failure on the own tile returns without spending the
        // second timeout.
        return showFrames(h, "a", *ownTrack, 640, 360) && showFrames(h, "b", *peerTrack, 640, 360);
    }

    // The document of "a" also receives counters that this player puts on the picture of "b"; a
    // record's "owner" tells whose picture it lies on.
    hl::game::GameDocument& doc() { return h.table["a"]; }
    // Takes a new snapshot on each call, so a check after an action sees its effect, while an
    // array kept from earlier does not change.
    [[nodiscard]] QJsonArray counters() { return doc().getSnapshot()->cardCounters; }
    [[nodiscard]] QJsonArray cards() { return doc().getSnapshot()->virtualCards; }
    [[nodiscard]] QJsonObject record(const QJsonArray& records, const QString& id)
    {
        for (const QJsonValue& r : records)
            if (r.toObject().value("id").toString() == id)
                return r.toObject();
        // An unknown id gives an empty object, whose fields read as 0, false or an empty string.
        // Checks against such values therefore can't tell a removed record from a present one;
        // removal is checked on the whole array.
        return {};
    }
    [[nodiscard]] QJsonObject counter(const QString& id) { return record(counters(), id); }
    [[nodiscard]] QJsonObject card(const QString& id) { return record(cards(), id); }
    // The `tap` events in the own record.
    [[nodiscard]] int tapEvents()
    {
        int n = 0;
        // The pointer is null when the document holds no such list, which counts as zero events.
        const auto* list = doc().document().findList("events");
        // The comparison yields a bool, so each matching event adds 1 and the others add 0.
        for (const QJsonValue& event : list ? list->toJson() : QJsonArray())
            n += event.toObject().value("k").toString() == "tap";
        return n;
    }

    QQuickItem* layer(const QString& player = "a") { return h.inTile(player, "frameLayer"); }
    // A picture position of a player's tile in window coordinates.
    QPointF at(QPointF position, const QString& player = "a")
    {
        // Fractions outside 0..1 are allowed and give points off the picture: {1.05, 0.5} lies 5%
        // of the width beyond the right edge at half height. The drop tests depend on this.
        QQuickItem* frame = layer(player);
        return frame->mapToScene({position.x() * frame->width(), position.y() * frame->height()});
    }
    // A window point in the picture's coordinates.
    QPointF positionOf(QPointF scene, const QString& player = "a")
    {
        // The inverse of at(). Expected document values are computed with it from the very window
        // point the mouse used, so both sides of a comparison go through the same mapping.
        QQuickItem* frame = layer(player);
        const QPointF local = frame->mapFromScene(scene);
        return {local.x() / frame->width(), local.y() / frame->height()};
    }
    // Mapping through the scene takes the item's rotation and scale into account, so this still
    // finds the middle of a card that has been turned.
    static QPointF centre(QQuickItem* item) { return item->mapToScene({item->width() / 2, item->height() / 2}); }

    // Mouse events at fractional window positions, through the window system as a mouse gives
    // them, a second apart (never a double click).
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Static, so the time keeps rising from one test to the next within a run; a new Board
        // does not start again at an earlier time than events already sent.
        static int timestamp = 1'000'000'000;
        timestamp += 1000;
        qt_handleMouseEvent(h.window, at, h.window->mapToGlobal(at), buttons, button, type, Qt::NoModifier, timestamp);
        QCoreApplication::processEvents();
    }
    // The button appears twice: once as the one that changed and once as the state afterwards, in
    // which it is held.
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) { send(QEvent::MouseButtonPress, at, button, button); }
    // A move has no changed button but reports the left one as held, so this helper only describes
    // left-button drags.
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // After a release no button is held, whichever one was let go.
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void drag(QPointF from, QPointF to)
    {
        // There is a single move straight to the end point, so the same event both crosses the
        // drag threshold and gives the final position.
        press(from);
        move(to);
        release(to);
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The point was computed by the caller before this runs. If an item may still be on its
        // way somewhere, the caller has to settle before measuring it as well.
        h.settle();
        press(at, button);
        release(at, button);
        // The editor's closing clears the selection once the press is handled.
        QCoreApplication::processEvents();
    }
    void wheel(QPointF at, int dy)
    {
        // Only the angle delta is set; 120 is one notch of an ordinary wheel, positive when turned
        // away from the user. The event goes directly to the window, unlike the mouse events
        // above.
        QWheelEvent event(at, h.window->mapToGlobal(at), {}, {0, dy}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(h.window, &event);
        QCoreApplication::processEvents();
    }
    // The first shown item with that model text (a selector's entry).
    QQuickItem* entry(QQuickItem* under, const QString& text)
    {
        // Accepting null lets the function be polled while a popup is still being built.
        if (!under)
            return nullptr;
        // For a Qt Quick item isVisible also reflects its parents, so entries under a hidden popup
        // are walked over but do not match.
        if (under->isVisible() && under->property("modelData").toString() == text)
            return under;
        // Searches depth first and stops at the first match, so an item is preferred to its own
        // children and earlier siblings to later ones.
        for (QQuickItem* child : under->childItems())
            if (QQuickItem* found = entry(child, text))
                return found;
        return nullptr;
    }

    TableViewHarness& h;
    std::shared_ptr<hl::media::VideoTrack> ownTrack = std::make_shared<hl::media::VideoTrack>();
    std::shared_ptr<hl::media::VideoTrack> peerTrack = std::make_shared<hl::media::VideoTrack>();
    // Must stay declared after ownTrack: members are initialised in declaration order, and the
    // constructor builds this one from that track.
    hl::video::TrackRef ownRef;
};

QString text(QQuickItem* item)
{
    // A null item gives an empty string, so a lookup that finds nothing shows up as a failed
    // comparison instead of a crash.
    return item ? item->property("text").toString() : QString();
}

} // namespace

// Goes through placement by mouse, then changes the kind in the editor, then places one more
// counter on each picture to see which kind a new one gets.
TEST(CounterLayer, PlacingOpensTheEditorAndTheKindForNewCountersIsPerTile)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    // A fatal assertion inside load only leaves load itself; this wrapper also ends the test, so
    // nothing below runs on a scene that did not load.
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    QQuickItem* tile = h.require("playerTile-a");
    EXPECT_TRUE(h.shown(h.inTile("a", "counterLayer")));
    EXPECT_FALSE(h.shown(h.inTile("a", "placementOutline")));

    h.click(h.inTile("a", "counterButton"));
    EXPECT_TRUE(h.shown(h.inTile("a", "placementOutline")));
    // Kept in a variable because the stored x and y are later compared with the position of this
    // exact window point.
    const QPointF point = board.at({0.25, 0.6});
    board.click(point);
    ASSERT_EQ(board.counters().size(), 1);
    const QJsonObject placed = board.counters().first().toObject();
    EXPECT_EQ(placed.value("owner").toString(), "a");
    EXPECT_EQ(placed.value("kind").toString(), "p1p1");
    EXPECT_EQ(placed.value("value").toInt(), 1);
    EXPECT_NEAR(placed.value("x").toDouble(), board.positionOf(point).x(), 1e-9);
    EXPECT_NEAR(placed.value("y").toDouble(), board.positionOf(point).y(), 1e-9);
    EXPECT_FALSE(tile->property("placing").toBool()) << "placing one ends placement";
    EXPECT_FALSE(h.shown(h.inTile("a", "placementOutline")));
    ASSERT_TRUE(h.shown("counterEditorValue")) << "the new counter's editor opens";
    EXPECT_EQ(text(h.item("counterEditorValue")), "+1/+1");
    EXPECT_EQ(h.item("counterLabel")->property("placeholderText").toString(), "Card or note (optional)");

    // Choosing Loyalty in the editor's list (a popup of its own) keeps the editor open.
    h.click(h.item("counterKind"));
    QQuickItem* loyalty = nullptr;
    // The list opens as a popup outside the editor, so the search starts at the window's content
    // item and is repeated until the entry is visible.
    HL_ASSERT_SOON((loyalty = board.entry(h.window->contentItem(), "Loyalty")) != nullptr);
    h.click(loyalty);
    const QString first = placed.value("id").toString();
    EXPECT_EQ(board.counter(first).value("kind").toString(), "loyalty");
    EXPECT_TRUE(h.shown("counterEditorValue"));
    // The value is still 1, but its text depends on the kind: "+1/+1" for p1p1 and plain "1" for
    // loyalty.
    EXPECT_EQ(text(h.item("counterEditorValue")), "1");
    h.click("counterDone");
    HL_ASSERT_SOON(!h.shown("counterEditorValue"));

    // The next counter on this picture is a loyalty counter; on the other one still +1/+1.
    h.click(h.inTile("a", "counterButton"));
    board.click(board.at({0.7, 0.3}));
    h.click("counterDone");
    h.click(h.inTile("b", "counterButton"));
    board.click(board.at({0.5, 0.5}, "b"));
    ASSERT_EQ(board.counters().size(), 3);
    // The entries are sorted before comparing, so the check does not depend on the order in which
    // the document lists counters. Two belong to "a": the first, changed to loyalty, and the
    // second, placed as loyalty.
    QStringList kinds;
    for (const QJsonValue& c : board.counters())
        kinds.append(c.toObject().value("owner").toString() + ":" + c.toObject().value("kind").toString());
    kinds.sort();
    EXPECT_EQ(kinds, QStringList({"a:loyalty", "a:loyalty", "b:p1p1"}));
}

// Tests both sides of two limits with one counter: 3.9 and 4 pixels for the start of a drag, and
// 3% and 5% beyond the picture for removal.
TEST(CounterLayer, DragsStartAtFourPixelsAndDropsBeyondTheMarginRemove)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    const QString id = board.doc().addCardCounter("a", 0.5, 0.5);
    QCoreApplication::processEvents();
    QQuickItem* chip = h.inTile("a", "counterChip-" + id);
    ASSERT_NE(chip, nullptr);
    h.settle();
    // Measured on the pill rather than the chip, because the pill's centre is what lies on the
    // stored position, as the next check confirms.
    const QPointF c = board.centre(h.inTile("a", "counterPill"));
    EXPECT_NEAR(board.positionOf(c).x(), 0.5, 1e-9);

    // 3.9 px is a click: the editor opens and nothing moves.
    board.drag(c, c + QPointF(3.9, 0));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(board.counter(id).value("x").toDouble(), 0.5);
    EXPECT_TRUE(h.shown("counterEditorValue"));
    // A click on the selected chip closes its editor.
    board.click(c);
    EXPECT_FALSE(h.shown("counterEditorValue"));
    EXPECT_DOUBLE_EQ(board.counter(id).value("x").toDouble(), 0.5);

    // 4 px is a drag: the counter goes where the pointer is.
    board.drag(c, c + QPointF(4, 0));
    // The press was on the pill's centre, so the counter's new position equals the pointer's. The
    // point c could be used again because the earlier presses left the counter at 0.5.
    EXPECT_NEAR(board.counter(id).value("x").toDouble(), board.positionOf(c + QPointF(4, 0)).x(), 1e-9);
    EXPECT_FALSE(h.shown("counterEditorValue")) << "a drag is no click";

    // Just beyond the picture it stays at the edge; beyond the margin it is removed.
    h.settle();
    // The counter has moved by 4 pixels, so its centre is measured again before the next press.
    const QPointF now = board.centre(h.inTile("a", "counterPill"));
    board.drag(now, board.at({1.03, 0.5}));
    // The drop at 1.03 is limited to exactly 1, not stored as 1.03.
    EXPECT_DOUBLE_EQ(board.counter(id).value("x").toDouble(), 1);
    h.settle();
    const QPointF edge = board.centre(h.inTile("a", "counterPill"));
    // Press, move and release are sent separately here, because the faded look exists only between
    // the move and the release; drag() would leave no moment to check it.
    board.press(edge);
    board.move(board.at({1.05, 0.5}));
    EXPECT_DOUBLE_EQ(chip->opacity(), 0.4) << "faded while outside the margin";
    EXPECT_DOUBLE_EQ(chip->scale(), 1.12);
    board.release(board.at({1.05, 0.5}));
    EXPECT_TRUE(board.counters().isEmpty());
}

// Follows one counter through changes from the document, the wheel and the keyboard, with each
// step starting from the value the step before left behind.
TEST(CounterLayer, ChipsShowTheirValueAndTagAndChangeByWheelAndKeys)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    const QString id = board.doc().addCardCounter("a", 0.3, 0.3);
    // The update names only the field to change. The later label update likewise leaves the value
    // at 3, which the first wheel step relies on.
    board.doc().updateCardCounter(id, {{"value", 3}});
    QCoreApplication::processEvents();
    QQuickItem* chip = h.inTile("a", "counterChip-" + id);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(text(h.inTile("a", "counterValue")), "+3/+3");
    EXPECT_FALSE(h.shown(h.inTile("a", "counterTag"))) << "+1/+1 counters have no tag unless labelled";
    EXPECT_EQ(chip->property("accessibleName").toString(), "+1/+1 counter: 3");
    board.doc().updateCardCounter(id, {{"label", "Grizzly Bears"}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.shown(h.inTile("a", "counterTag")));
    EXPECT_EQ(text(h.inTile("a", "counterTagText")), "Grizzly Bears");

    h.settle();
    const QPointF c = board.centre(h.inTile("a", "counterPill"));
    // One notch is one step: 3 goes to 4, then two notches back bring it to 2, the value the key
    // steps start from.
    board.wheel(c, 120);
    EXPECT_EQ(board.counter(id).value("value").toInt(), 4);
    board.wheel(c, -120);
    board.wheel(c, -120);
    EXPECT_EQ(board.counter(id).value("value").toInt(), 2);

    // A click focuses the chip; its keys are its own.
    board.click(c);
    ASSERT_TRUE(chip->hasActiveFocus());
    struct Step {
        Qt::Key key;
        int value;
    };
    // Starting from 2, three keys count up (3, 4, 5) and two count down (4, 3). Equal acts like
    // Plus.
    for (const Step& s : {Step{Qt::Key_Plus, 3}, Step{Qt::Key_Equal, 4}, Step{Qt::Key_Up, 5}, Step{Qt::Key_Down, 4},
                          Step{Qt::Key_Minus, 3}}) {
        h.key(s.key);
        EXPECT_EQ(board.counter(id).value("value").toInt(), s.value) << s.key;
    }
    // The editor follows the value and places itself to the right of and below a counter in
    // the top left quarter.
    EXPECT_EQ(text(h.item("counterEditorValue")), "+3/+3");
    // The editor's left edge lies 22 pixels to the right of the counter's point and its top edge
    // level with it; half a pixel is allowed for rounding.
    const QPointF point = board.at({0.3, 0.3});
    const QPointF editor = h.item("counterEditorBox")->mapToScene({0, 0});
    EXPECT_NEAR(editor.x(), point.x() + 22, 0.5);
    EXPECT_NEAR(editor.y(), point.y(), 0.5);

    // The chip still has the focus although its editor is open, so the key removes the counter
    // rather than editing text.
    h.key(Qt::Key_Delete);
    EXPECT_TRUE(board.counters().isEmpty());
    HL_ASSERT_SOON(!h.shown("counterEditorValue")) << "the editor of a removed counter closes";
}

// Uses a token counter in the opposite corner, so the editor's placement is mirrored. The editor
// is then closed by Return, by Escape and by removing the counter, with a click on the pill
// opening it again in between.
TEST(CounterLayer, TheEditorSetsTheLabelStepsByFiveWithShiftAndRemoves)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    const QString id = board.doc().addCardCounter("a", 0.8, 0.8, "token");
    QCoreApplication::processEvents();
    h.settle();
    board.click(board.centre(h.inTile("a", "counterPill")));
    ASSERT_TRUE(h.shown("counterEditorValue"));
    EXPECT_EQ(text(h.item("counterEditorValue")), "1\u00d7");
    EXPECT_EQ(h.item("counterLabel")->property("placeholderText").toString(), "Token, e.g. Plant 0/1");
    // In the bottom right quarter it opens to the left of and above the counter.
    const QPointF point = board.at({0.8, 0.8});
    QQuickItem* box = h.item("counterEditorBox");
    // Here the bottom right corner of the box is the one next to the counter: 22 pixels to its
    // left, with the bottom edge level with its point.
    const QPointF bottomRight = box->mapToScene({box->width(), box->height()});
    EXPECT_NEAR(bottomRight.x(), point.x() - 22, 0.5);
    EXPECT_NEAR(bottomRight.y(), point.y(), 0.5);

    h.click("counterIncrease");
    EXPECT_EQ(board.counter(id).value("value").toInt(), 2);
    // Sent with QTest because Board::click has no way to hold a modifier. The value goes from 2 to
    // 7 and, with the other button, back to 2.
    QTest::mouseClick(h.window, Qt::LeftButton, Qt::ShiftModifier,
                      board.centre(h.item("counterIncrease")).toPoint());
    EXPECT_EQ(board.counter(id).value("value").toInt(), 7);
    QTest::mouseClick(h.window, Qt::LeftButton, Qt::ShiftModifier,
                      board.centre(h.item("counterDecrease")).toPoint());
    EXPECT_EQ(board.counter(id).value("value").toInt(), 2);

    h.click("counterLabel");
    // One key per character, as typed by hand. The temporary string lives until the loop ends,
    // since the range-based for binds it to a reference.
    for (const char c : std::string("Plant 0/1"))
        QTest::keyClick(h.window, c);
    EXPECT_EQ(board.counter(id).value("label").toString(), "Plant 0/1") << "every edit is stored at once";
    EXPECT_EQ(text(h.inTile("a", "counterTagText")), "Plant 0/1");
    h.key(Qt::Key_Return);
    HL_ASSERT_SOON(!h.shown("counterEditorValue"));

    board.click(board.centre(h.inTile("a", "counterPill")));
    ASSERT_TRUE(h.shown("counterEditorValue"));
    h.key(Qt::Key_Escape);
    HL_ASSERT_SOON(!h.shown("counterEditorValue"));
    board.click(board.centre(h.inTile("a", "counterPill")));
    h.click("counterRemove");
    EXPECT_TRUE(board.counters().isEmpty());
    HL_ASSERT_SOON(!h.shown("counterEditorValue"));
}

// Follows one card through moving, tapping, copying, reading and removal, by menu and then by
// keys. Tap events are counted along the way, because only tapping may add them.
TEST(VirtualCardLayer, CardsTapCopyMoveAndLeaveThroughTheDocument)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    EXPECT_FALSE(h.shown(h.inTile("a", "virtualCardLayer"))) << "no layer without a card";
    QSignalSpy read(h.model.get(), &hl::table::TableModel::cardRequested);
    // The first map says which card it is, the second where it lies: x and y are its centre and w
    // its width, all as fractions of the picture.
    const QString id = board.doc().addVirtualCard("a", {{"name", "Sol Ring"}, {"scryfall", "s1"}},
                                                  {{"x", 0.5}, {"y", 0.5}, {"w", 0.2}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.shown(h.inTile("a", "virtualCardLayer")));
    QQuickItem* card = h.inTile("a", "virtualCard-" + id);
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->width(), 0.2 * board.layer()->width());
    // The product is evaluated from the left in floating point; 88 / 63 on its own would be an
    // integer division giving 1.
    EXPECT_DOUBLE_EQ(card->height(), card->width() * 88 / 63);
    EXPECT_EQ(text(h.inTile("a", "virtualCardName")), "Sol Ring") << "no picture: a block with the name";
    EXPECT_EQ(card->property("accessibleName").toString(), "Virtual card: Sol Ring");

    // A move appends no event.
    h.settle();
    const QPointF c = board.centre(card);
    board.drag(c, c + QPointF(40, 20));
    EXPECT_NEAR(board.card(id).value("x").toDouble(), board.positionOf(c + QPointF(40, 20)).x(), 1e-9);
    EXPECT_NEAR(board.card(id).value("y").toDouble(), board.positionOf(c + QPointF(40, 20)).y(), 1e-9);
    EXPECT_EQ(board.tapEvents(), 0);

    // A click opens the menu; each item acts and closes it.
    const auto menu = [&] {
        // Each call clicks the card, so calling menu() is also what opens the menu for the item
        // click that follows.
        board.click(board.centre(card));
        QStringList items;
        // The loop ends at the first number with no item; items that exist but are hidden are
        // skipped. The numbers are places in the current menu, not fixed actions.
        for (int i = 0; QQuickItem* item = h.item("contextMenuItem" + QString::number(i)); ++i)
            if (h.shown(item))
                items.append(text(item));
        return items;
    };
    EXPECT_EQ(menu(), QStringList({"Tap", "Add a copy", "Read the card", "Remove from the board"}));
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Sol Ring (virtual card)");
    EXPECT_TRUE(h.shown(hl::test::findItem(h.item("contextMenuItem3"), "contextMenuSeparator")));
    EXPECT_FALSE(h.shown(hl::test::findItem(h.item("contextMenuItem2"), "contextMenuSeparator")));
    h.click("contextMenuItem0");
    EXPECT_FALSE(h.shown("contextMenuItem0"));
    EXPECT_TRUE(board.card(id).value("tapped").toBool());
    EXPECT_EQ(board.tapEvents(), 1);
    // Polled, so the check does not depend on the turn being complete right after the click.
    HL_ASSERT_SOON(card->rotation() == 90);
    EXPECT_EQ(card->property("accessibleName").toString(), "Virtual card: Sol Ring (tapped)");

    EXPECT_EQ(menu(), QStringList({"Untap", "Add a copy", "Read the card", "Remove from the board"}));
    h.click("contextMenuItem1");
    EXPECT_EQ(board.card(id).value("count").toInt(), 2);
    // The badge's first child holds its text. With no children value(0) gives null and text() an
    // empty string, so the comparison fails cleanly.
    EXPECT_EQ(text(h.inTile("a", "virtualCardBadge")->childItems().value(0)), "\u00d72");
    EXPECT_EQ(menu(), QStringList({"Untap", "Add a copy", "Remove a copy", "Read the card", "Remove from the board"}));
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Sol Ring \u00d72 (virtual card)");
    // With two copies, number 2 is "Remove a copy"; after it, with one copy left, the same number
    // is "Read the card", which the next click uses.
    h.click("contextMenuItem2");
    EXPECT_EQ(board.card(id).value("count").toInt(), 1);
    // Not just a count: this call opens the menu again for the click on the next line.
    EXPECT_EQ(menu().size(), 4);
    h.click("contextMenuItem2");
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read[0][0].toString(), "s1");
    EXPECT_EQ(read[0][1].toString(), "Sol Ring");

    // Keys of the focused card: t taps, + and = add a copy, - takes one (never the last).
    EXPECT_TRUE(card->hasActiveFocus());
    // The card was left tapped by the menu, so this key untaps it. That is the second tap event
    // counted below.
    h.key(Qt::Key_T);
    EXPECT_FALSE(board.card(id).value("tapped").toBool());
    h.key(Qt::Key_Plus);
    h.key(Qt::Key_Equal);
    EXPECT_EQ(board.card(id).value("count").toInt(), 3);
    // Three presses on a count of 3 give 2, 1 and again 1: the last one changes nothing.
    for (int i = 0; i < 3; ++i)
        h.key(Qt::Key_Minus);
    EXPECT_EQ(board.card(id).value("count").toInt(), 1);
    EXPECT_EQ(board.tapEvents(), 2) << "one per tap, none for moves and copies";

    // A right-click opens the same menu; its last item takes the card off the board.
    h.settle();
    board.click(board.centre(card), Qt::RightButton);
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Sol Ring (virtual card)");
    h.click("contextMenuItem3");
    EXPECT_TRUE(board.cards().isEmpty());
    EXPECT_FALSE(h.shown(h.inTile("a", "virtualCardLayer")));

    // Delete removes the focused card too.
    const QString other = board.doc().addVirtualCard("a", {{"name", "Forest"}}, {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}});
    QCoreApplication::processEvents();
    h.settle();
    // A drag gives the card the focus without opening its menu, so Delete goes to the card.
    board.drag(board.centre(h.inTile("a", "virtualCard-" + other)), board.at({0.4, 0.4}));
    h.key(Qt::Key_Delete);
    EXPECT_TRUE(board.cards().isEmpty());
    // Dragged beyond the margin, a card leaves the board.
    const QString third = board.doc().addVirtualCard("a", {{"name", "Island"}}, {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}});
    QCoreApplication::processEvents();
    h.settle();
    // A negative y lies above the picture, so this covers the top edge; the counter test covers
    // the right one.
    board.drag(board.centre(h.inTile("a", "virtualCard-" + third)), board.at({0.5, -0.05}));
    EXPECT_TRUE(board.cards().isEmpty());
}

// Stacks a tracked card, a virtual card and a counter on one picture, then clicks at points that
// belong to one of them or to none, watching which of editor, menu and identify request answers.
TEST(PlayerTile, CountersLieOverVirtualCardsAndEmptyPictureStillReachesTheTile)
{
    TableViewHarness h({"a", "b"});
    Board board(h);
    ASSERT_NO_FATAL_FAILURE(h.load(kMainArea));
    ASSERT_TRUE(board.showPictures());
    // A tracked card around the virtual card's top and to its right.
    const QJsonArray quad{QJsonArray{0.2, 0.1}, QJsonArray{0.8, 0.1}, QJsonArray{0.8, 0.3}, QJsonArray{0.2, 0.3}};
    board.doc().setBoard(QJsonObject{
        {"cards", QJsonArray{QJsonObject{{"track", 1}, {"name", "Llanowar Elves"}, {"quad", quad}}}}});
    board.doc().addVirtualCard("a", {{"name", "Sol Ring"}}, {{"x", 0.3}, {"y", 0.5}, {"w", 0.2}});
    // Placed at the virtual card's centre, so a click there could belong to either of the two.
    const QString onCard = board.doc().addCardCounter("a", 0.3, 0.5);
    QCoreApplication::processEvents();
    QSignalSpy identify(h.model.get(), &hl::table::TableModel::identifyRequested);

    // Empty picture: the tile identifies.
    board.click(board.at({0.9, 0.9}));
    ASSERT_EQ(identify.count(), 1);
    EXPECT_EQ(identify[0][0].toString(), "a");

    // The counter on the card takes the click: its editor opens, no menu, no identify.
    h.settle();
    board.click(board.centre(h.inTile("a", "counterChip-" + onCard)));
    EXPECT_TRUE(h.shown("counterEditorValue"));
    EXPECT_FALSE(h.shown("contextMenuTitle"));
    // One click has two effects: it closes the editor and also counts as a click on the picture,
    // which raises the identify count to 2.
    board.click(board.at({0.9, 0.9})); // closes the editor, reaches the picture
    EXPECT_FALSE(h.shown("counterEditorValue"));
    EXPECT_EQ(identify.count(), 2);

    // The card beside the counter takes its own clicks and right-clicks.
    const QPointF cardBelow = board.at({0.3, 0.6});
    board.click(cardBelow);
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Sol Ring (virtual card)");
    h.key(Qt::Key_Escape);
    board.click(board.at({0.3, 0.35}), Qt::RightButton);
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Sol Ring (virtual card)") << "not the tracked card's menu";
    h.key(Qt::Key_Escape);
    EXPECT_EQ(identify.count(), 2);

    // Beside the virtual card the tracked card's menu opens as before.
    board.click(board.at({0.7, 0.2}), Qt::RightButton);
    EXPECT_EQ(text(h.item("contextMenuTitle")), "Llanowar Elves");
    h.key(Qt::Key_Escape);
}
