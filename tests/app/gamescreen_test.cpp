/*
 * Tests the game screen from the outside: turns, toasts, the Space key, menus, leaving, removal by
 * vote, cards and dice. Most tests seat a player through Table, which runs a server on loopback
 * and joins the program's window to it. They then click or call the model, wait for the resulting
 * event to show up in the game state, and compare both the state and what the screen displays.
 * Timed behaviour follows a manual clock, so tests advance it instead of sleeping; network traffic
 * still needs real waiting.
 */
#include "viewharness.h"

#include "net/meshtestsupport.h"
#include "net/nettestsupport.h"

#include "app/approotmodel.h"
#include "app/gamesession.h"
#include "app/gamescreenmodel.h"
#include "app/spacekeyfilter.h"
#include "app/statustoast.h"
#include "core/identitystore.h"
#include "core/settingkeys.h"
#include "game/gamedocument.h"
#include "game/gameevent.h"
#include "game/gamestate.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>

using hl::test::ViewHarness;
using namespace hl;

namespace {

// Sets just what the turn display needs; the other fields keep their defaults.
game::PlayerState player(const QString& id, int seat, const QString& name)
{
    game::PlayerState p;
    p.id = id;
    p.seat = seat;
    p.name = name;
    return p;
}

// A table with the program joined to it over our server on loopback, the own player registered.
struct Table {
    // Declared before the harness because members are destroyed in reverse order: the window goes
    // first and its server last.
    test::TestServer server;
    ViewHarness h;

    // Joins and waits until the own player is seated; call with ASSERT_NO_FATAL_FAILURE.
    void sit()
    {
        // A failed ASSERT returns from sit() alone, so the calling test would carry on without a
        // seat unless it checks for fatal failures.
        ASSERT_TRUE(server.start());
        h.window->model()->join({"ROOM42", "Alex", server.url()});
        // Two stages: first the game session is ready, then the state coming back contains the own
        // player. Acting between the two would find nobody seated.
        HL_ASSERT_SOON(game() && game()->ready());
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() && state()->seated(game()->ownId()) != nullptr; }, 15000));
    }
    // Looked up at each use, because joining creates the game model and leaving removes it; null
    // outside a game.
    app::GameScreenModel* game() const { return h.window->model()->game(); }
    // Null without a game, which lets the waits test it with &&.
    std::shared_ptr<const game::GameState> state() const { return game() ? game()->state() : nullptr; }
    // Needs a state, so use it after sit().
    double turnNumber() const { return state()->turn.number; }
};

} // namespace

TEST(GameScreen, TurnDisplayNamesWhoseTurnItIs)
{
    // No window is needed here: turnDisplay() works from a plain state and the id of the own
    // player.
    game::GameState state;
    state.players = {player("a", 0, "Ann"), player("b", 1, "Bob")};
    struct Case {
        const char* label;
        std::optional<QString> turnPlayer;
        double number;
        bool started;
        QString heading;
        QString shown;
        bool mine;
    };
    // The last case has a turn player who is no longer among the players: the turn counts as
    // started, but an em dash replaces the name.
    const Case cases[] = {
        {"no turn yet", std::nullopt, 0, false, "", "", false},
        {"own turn", QString("a"), 3, true, "TURN 3", "Your turn", true},
        {"another's turn", QString("b"), 4, true, "TURN 4", "Bob", false},
        {"turn player not seated", QString("gone"), 5, true, "TURN 5", QString(QChar(0x2014)), false},
    };
    for (const Case& c : cases) {
        state.turn = {c.turnPlayer, c.number};
        const app::TurnDisplay display = app::turnDisplay(state, "a");
        EXPECT_EQ(display.started, c.started) << c.label;
        EXPECT_EQ(display.heading, c.heading) << c.label;
        EXPECT_EQ(display.player, c.shown) << c.label;
        EXPECT_EQ(display.mine, c.mine) << c.label;
    }
    // The colour comes from the seat of the player whose turn it is (Bob, seat 1), not from the
    // own seat 0.
    state.turn = {QString("b"), 1};
    EXPECT_EQ(app::turnDisplay(state, "a").color, ui::Theme::seatColor(1));
}

TEST(GameScreen, ToastReplacesTheShownOneAndRestartsItsTime)
{
    ManualClock clock;
    app::StatusToast toast(clock);
    toast.show("first");
    // "second" appears at 1000 ms and so lasts until 2800. At 2799 it must still be there; with
    // the first toast's time it would have gone at 1800.
    clock.advance(1000);
    toast.show("second");
    clock.advance(1799);
    EXPECT_EQ(toast.text(), "second") << "the replacement restarted the 1800 ms";
    clock.advance(1);
    EXPECT_FALSE(toast.shown());

    int undone = 0;
    // The undo action shows a toast of its own, so the toast must cope with being replaced from
    // inside its callback.
    toast.showRecord("Deleted from the log", [&] {
        ++undone;
        toast.show("Restored");
    });
    EXPECT_TRUE(toast.hasUndo());
    clock.advance(6999);
    EXPECT_TRUE(toast.shown()) << "a record stays 7000 ms";
    toast.undo();
    // The second call must do nothing: by now "Restored" is showing, and it has no undo.
    toast.undo();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(toast.text(), "Restored");
    EXPECT_FALSE(toast.hasUndo());
    // "Restored" gets the ordinary 1800 ms, not the 7000 of the record it replaced.
    clock.advance(1800);
    EXPECT_FALSE(toast.shown());
}

TEST(GameScreen, CopyChipToastsAndNeverShowsAHiddenCode)
{
    struct Case {
        bool hidden;
        bool clipboardTakes;
        QString toast;
    };
    ViewHarness h;
    // The code chip needs the joined game but no seat, so this test does without a server.
    h.window->model()->join({"ROOM42", "Alex", "ws://127.0.0.1:1"});
    app::GameScreenModel* screen = h.window->model()->game();
    ASSERT_NE(screen, nullptr);
    HL_ASSERT_SOON(h.shown("codeChip"));
    // Covers both settings with a working and a failing clipboard. If copying fails, a visible
    // code is spelled out so that it can be copied by hand; a hidden one must not leak through the
    // message.
    const Case cases[] = {
        {false, true, "Copied game code ROOM42"},
        {true, true, "Copied the game code"},
        {false, false, "Game code: ROOM42 (hearthlark:?room=ROOM42)"},
        {true, false, "Couldn't copy the game code"},
    };
    for (const Case& c : cases) {
        QStringList written;
        // Takes the place of the system clipboard: it records what is written, and its return
        // value says whether the copy worked.
        screen->setClipboardWriter([&](const QString& text) {
            written.append(text);
            return c.clipboardTakes;
        });
        screen->setHideCode(c.hidden);
        // A hidden code shows one bullet per character, six for ROOM42.
        EXPECT_EQ(h.prop("codeText", "text").toString(), c.hidden ? QString(6, QChar(0x2022)) : "ROOM42");
        h.click("codeChip");
        EXPECT_EQ(written, QStringList{"ROOM42"}) << "only the code goes to the clipboard";
        EXPECT_EQ(h.prop("toastText", "text").toString(), c.toast);
    }
    // Every change goes to the store; the last case hid the code, hence "true".
    EXPECT_EQ(h.local.read(settings::kHideCode), "true") << "the lobby shares the setting";
}

TEST(GameScreen, SpaceKeyPassesTheOwnTurnOnlyOutsideControls)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    // With one player seated, the random choice can only fall on the own player.
    t.game()->randomFirstPlayer();
    HL_ASSERT_SOON(t.turnNumber() == 1);
    ASSERT_TRUE(t.game()->myTurn());

    auto* filter = h.require("gameScreen")->findChild<app::SpaceKeyFilter*>();
    ASSERT_NE(filter, nullptr);
    // The filter must watch the whole window, since the focus can be on any item in it.
    EXPECT_EQ(filter->window(), h.window->window());
    HL_ASSERT_SOON(filter->enabled());

    // Nothing focused: the turn passes, with its toast.
    h.window->window()->contentItem()->forceActiveFocus();
    h.key(Qt::Key_Space);
    // Checked at once, without waiting for the server: the own event applies locally first.
    EXPECT_EQ(t.turnNumber(), 2);
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Turn passed");

    // A button acts on Space itself: the hide toggle flips, the turn stays.
    h.require("hideCode")->forceActiveFocus();
    h.key(Qt::Key_Space);
    EXPECT_EQ(t.turnNumber(), 2);
    // Proves that the key reached the button, not merely that the turn stayed.
    EXPECT_TRUE(t.game()->hideCode());

    // Typing in the card search field types a space.
    h.click("tabLookup");
    HL_ASSERT_SOON(h.shown("cardSearchField"));
    // The space at the end is the key under test.
    h.type("cardSearchField", "a ");
    EXPECT_EQ(h.prop("cardSearchField", "text").toString(), "a ");
    EXPECT_EQ(t.turnNumber(), 2);

    // Inside the open table menu nothing passes either.
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuRandomFirst"));
    // Focus is put on a menu item first, so the key is pressed from inside the popup.
    h.require("menuShuffleSeats")->forceActiveFocus();
    QTest::keyClick(h.window->window(), Qt::Key_Space);
    EXPECT_EQ(t.turnNumber(), 2);
}

TEST(GameScreen, SpaceKeyKeepsTextFieldsButtonsAndPopups)
{
    // The classification the window filter makes of the focused item.
    ViewHarness h;
    // Text fields and buttons keep the key for themselves; a plain view, or no focus at all,
    // leaves it to the turn.
    EXPECT_TRUE(app::SpaceKeyFilter::keepsSpace(h.require("nameField")));
    EXPECT_TRUE(app::SpaceKeyFilter::keepsSpace(h.require("createButton")));
    EXPECT_FALSE(app::SpaceKeyFilter::keepsSpace(h.require("lobbyView")));
    EXPECT_FALSE(app::SpaceKeyFilter::keepsSpace(nullptr));
}

TEST(GameScreen, TableMenuNewGameUnfoldsAndFoldsBackOnClose)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuNewGame"));
    EXPECT_FALSE(h.shown("menuClearDay")) << "only while day or night is set";
    // This entry swaps itself for the list of starting lives, while the entries around it stay.
    h.click("menuNewGame");
    EXPECT_TRUE(h.shown("menuRandomFirst")) << "New game… keeps the menu open";
    EXPECT_FALSE(h.shown("menuNewGame"));
    HL_ASSERT_SOON(h.shown("menuNewGame30"));
    EXPECT_EQ(h.prop("menuNewGame30", "text").toString(), "New game at 30 life");
    // Closing must also undo the unfolding, which shows when the menu is opened again.
    h.key(Qt::Key_Escape);
    HL_ASSERT_SOON(!h.shown("menuRandomFirst"));
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuNewGame"));
    EXPECT_FALSE(h.shown("menuNewGame30"));

    h.click("menuDayNight");
    // Setting the day makes the entry to clear it appear and turns this one into "Make it night".
    HL_ASSERT_SOON(t.state()->day == QString("day"));
    EXPECT_FALSE(h.shown("menuRandomFirst")) << "items close the menu after acting";
    // No turn has begun yet, so the button still offers to draw the first player.
    EXPECT_EQ(h.prop("turnButton", "text").toString(), "Random first player");
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuClearDay"));
    EXPECT_EQ(h.prop("menuDayNight", "text").toString(), "Make it night");
    h.click("menuNewGame");
    HL_ASSERT_SOON(h.shown("menuNewGame20"));
    h.click("menuNewGame20");
    HL_ASSERT_SOON(t.state()->startingLife == 20);
}

TEST(GameScreen, LeaveMarksTheIdentityLeftAndClosingTheProgramDoesNot)
{
    QString room;
    QString peer;
    {
        Table t;
        ASSERT_NO_FATAL_FAILURE(t.sit());
    ASSERT_NO_FATAL_FAILURE(t.sit());
        room = t.h.window->model()->room();
        peer = t.game()->ownId();
        // The store belongs to the root model, which outlives the game, so the reference stays
        // valid after leaving.
        IdentityStore& ids = t.h.window->model()->identities();
        EXPECT_TRUE(ids.isClaimed(peer));
        t.h.click("leaveButton");
        EXPECT_TRUE(t.h.shown("lobbyView"));
        EXPECT_FALSE(ids.isClaimed(peer)) << "the claim is released";
        EXPECT_FALSE(t.h.shown("rejoinButton")) << "a game left with Leave is not offered again";
    }
    {
        Table t;
        ASSERT_NO_FATAL_FAILURE(t.sit());
    ASSERT_NO_FATAL_FAILURE(t.sit());
        // The program closes with the table open: the next lobby offers the game again.
        room = t.h.window->model()->room();
        // Destroying the window stands for closing the program. The harness keeps its local store,
        // so the next window finds the identity that was never marked as left.
        t.h.window.reset();
        t.h.start();
        HL_ASSERT_SOON(t.h.shown("rejoinButton"));
        EXPECT_TRUE(t.h.prop("rejoinButton", "text").toString().endsWith(room));
    }
}

TEST(GameScreen, RemovalByVoteShowsTheNoticeOverOtherDialogsAndLeavesWithoutMarkingLeft)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    const QString me = t.game()->ownId();

    // Two more players join the same table and vote the program's player off it.
    MemoryKeyValueStore local;
    // Both players share the local store but have a window store each, like two windows on one
    // machine, and so get separate identities.
    MemoryKeyValueStore windowA;
    MemoryKeyValueStore windowB;
    IdentityStore a{local, windowA, SystemClock::instance()};
    IdentityStore b{local, windowB, SystemClock::instance()};
    const auto parts = [](IdentityStore& identities) {
        app::GameSession::Parts p{identities};
        p.rtc = ViewHarness::rtc();
        // Everything runs on one machine, so no outside servers are needed to connect the peers.
        p.noIceServers = true;
        return p;
    };
    app::GameSession ann({"ROOM42", "Ann", t.server.url()}, parts(a));
    app::GameSession bob({"ROOM42", "Bob", t.server.url()}, parts(b));
    // open() returns an error if there is one; nullopt means that it worked.
    ASSERT_EQ(ann.open(), std::nullopt);
    ASSERT_EQ(bob.open(), std::nullopt);
    // Votes count among seated players, so all three must be seen before voting starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.state()->players.size() == 3; }, 20000));

    // Opened on purpose before the vote, so that the notice has something to cover.
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuRandomFirst"));
    ann.game()->voteKick(me);
    bob.game()->voteKick(me);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.game()->kicked(); }, 20000));
    HL_ASSERT_SOON(h.shown("backToLobby"));
    EXPECT_FALSE(t.game()->myTurn());

    // The notice is on top: a click on its button reaches it.
    h.click("backToLobby");
    HL_ASSERT_SOON(h.shown("lobbyView"));
    const QJsonArray identities = h.window->model()->identities().identities();
    bool found = false;
    for (const QJsonValue& v : identities) {
        const QJsonObject identity = v.toObject();
        // Looks for the own record by its id.
        if (identity.value("peerId").toString() != me)
            continue;
        found = true;
        EXPECT_TRUE(identity.value("kicked").toBool());
        EXPECT_FALSE(identity.value("left").toBool());
    }
    // Without this the test would pass if the record were missing, since the loop would check
    // nothing.
    EXPECT_TRUE(found);
    EXPECT_FALSE(h.shown("rejoinButton")) << "a table that removed the player is not offered again";
}

TEST(GameScreen, SidebarActionsAppendTheirEventsWithTheirMessages)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    app::GameScreenModel* screen = t.game();
    // Shaped like a Scryfall card object, with two image sizes to choose from.
    const QJsonObject card{{"id", "c1"}, {"name", "Sol Ring"},
                           {"image_uris", QJsonObject{{"small", "https://img/s.jpg"}, {"normal", "https://img/n.jpg"}}}};

    screen->showCard(card);
    HL_ASSERT_SOON(!t.state()->log.isEmpty());
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Showed Sol Ring to the table");
    // A copy, kept because deleteLine() needs this entry further down, after the log has grown.
    const game::LogEntry shown = t.state()->log.last();
    EXPECT_EQ(shown.event->name.value_or(QString()), "Sol Ring");
    EXPECT_EQ(shown.event->scryfall.value_or(QString()), "c1");

    screen->addToBoard(card);
    HL_ASSERT_SOON(t.state()->virtualCards.size() == 1);
    const QJsonObject placed = t.state()->virtualCards.first().toObject();
    EXPECT_EQ(placed.value("owner").toString(), screen->ownId());
    // Widths are fractions of the picture, so 0.11 is 11 percent of it.
    EXPECT_DOUBLE_EQ(placed.value("w").toDouble(), 0.11);
    // The "normal" image is chosen although "small" comes first.
    EXPECT_EQ(placed.value("img").toString(), "https://img/n.jpg");
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Put Sol Ring on your board");

    screen->setCommanders({"Atraxa", "Thrasios"});
    HL_ASSERT_SOON(screen->ownCommanders().size() == 2);
    // Two commanders are joined with " + ".
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Your commander: Atraxa + Thrasios");

    // A shared line is retracted for everyone, with an undo that brings it back.
    const qsizetype lines = t.state()->log.size();
    screen->deleteLine(shown);
    // Retracting takes the line out of the shown log, so the size drops by one; undo brings it
    // back to the old count.
    HL_ASSERT_SOON(t.state()->log.size() == lines - 1);
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Deleted from the log");
    ASSERT_TRUE(h.shown("toastUndo"));
    h.click("toastUndo");
    HL_ASSERT_SOON(t.state()->log.size() == lines);
    EXPECT_EQ(h.prop("toastText", "text").toString(), "Restored");
}

// "Add to my board" from the card lookup: five cards along the bottom of the own picture, then
// the next five a row higher, then again from the left; each shows on the own tile.
TEST(GameScreen, AddToMyBoardPutsCardsInRowsOfFiveOnTheOwnPicture)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    app::GameScreenModel* screen = t.game();
    QStringList ids;
    // Eleven cards fill two rows of five and start one more round.
    for (int i = 1; i <= 11; ++i) {
        screen->addToBoard({{"id", QString("c%1").arg(i)}, {"name", QString("Card %1").arg(i)}});
        // Waiting after each card keeps them from arriving together, so that the order of the ids
        // can be told.
        HL_ASSERT_SOON(t.state()->virtualCards.size() == i);
        for (const QJsonValue& card : t.state()->virtualCards) {
            const QString id = card.toObject().value("id").toString();
            // Collects ids in the order they first appear, so ids[n - 1] is the nth card wherever
            // the state lists it.
            if (!ids.contains(id))
                ids.append(id);
        }
    }
    struct Case {
        int nth;
        double x, y;
    };
    // Cards in a row are 0.1 apart: the fifth is at 0.3 + 4 × 0.1 = 0.7. The sixth moves up from
    // 0.78 to 0.55, and the eleventh begins again at the left of that upper row, not on a third
    // one.
    const Case cases[] = {{1, 0.3, 0.78}, {5, 0.7, 0.78}, {6, 0.3, 0.55}, {10, 0.7, 0.55}, {11, 0.3, 0.55}};
    for (const Case& c : cases) {
        QJsonObject card;
        for (const QJsonValue& v : t.state()->virtualCards)
            if (v.toObject().value("id").toString() == ids.value(c.nth - 1))
                card = v.toObject();
        EXPECT_EQ(card.value("name").toString(), QString("Card %1").arg(c.nth));
        // The positions are sums of fractions, so a tiny rounding difference is allowed.
        EXPECT_NEAR(card.value("x").toDouble(), c.x, 1e-9) << c.nth;
        EXPECT_NEAR(card.value("y").toDouble(), c.y, 1e-9) << c.nth;
        EXPECT_DOUBLE_EQ(card.value("w").toDouble(), 0.11) << "no tracked cards";
    }
    HL_ASSERT_SOON(t.h.shown("virtualCard-" + ids.last()));
}

TEST(GameScreen, DiceTrayRollsTheChosenCountAndAlwaysOneCoin)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("die6"));
    EXPECT_FALSE(h.prop("fewerDice", "enabled").toBool()) << "disabled at 1";
    EXPECT_EQ(h.prop("die4", "text").toString(), "d4");
    EXPECT_EQ(h.prop("die20", "text").toString(), "d20");
    h.click("moreDice");
    h.click("moreDice");
    // Two clicks take the count from 1 to 3. The count is left out of the label when it is 1, as
    // in "d4" above.
    EXPECT_EQ(h.prop("die6", "text").toString(), "3d6");

    h.click("die6");
    HL_ASSERT_SOON(!t.state()->log.isEmpty());
    EXPECT_FALSE(h.shown("die6")) << "rolling closes the tray";
    const game::GameEvent& dice = *t.state()->log.last().event;
    EXPECT_EQ(dice.sides, 6);
    // A roll of several dice carries the single results in a list, here three of them.
    ASSERT_TRUE(dice.dice.has_value());
    EXPECT_EQ(dice.dice->size(), 3);

    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("flipCoin"));
    EXPECT_EQ(h.prop("diceCount", "text").toString(), "3") << "the count is kept";
    h.click("flipCoin");
    HL_ASSERT_SOON(t.state()->log.size() == 2);
    const game::GameEvent& coin = *t.state()->log.last().event;
    // A coin is recorded as a roll with two sides; the kept count of 3 must not apply to it.
    EXPECT_EQ(coin.sides, 2);
    EXPECT_FALSE(coin.dice.has_value()) << "a coin is always one";

    // Twelve steps from 3 would make 15; the setter stops at 10.
    for (int i = 0; i < 12; ++i)
        t.game()->setDiceCount(t.game()->diceCount() + 1);
    EXPECT_EQ(t.game()->diceCount(), 10);
    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("moreDice"));
    EXPECT_FALSE(h.prop("moreDice", "enabled").toBool()) << "disabled at 10";
    h.click("show3dDice");
    EXPECT_FALSE(t.game()->dice3d());
    // The choice is also stored, so it lasts beyond this window.
    EXPECT_EQ(h.local.read(settings::kDice3d), "false");
}

// A roll shows its caption over the table: a coin at once; a die after its 3D throw, which under
// the offscreen platform (no frames, or a throw that never lands) is given up at the latest after
// the frame gate or the wait for the throw.
TEST(GameScreen, RollsAreCaptionedOverTheTable)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.sit());
    ViewHarness& h = t.h;
    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("flipCoin"));
    h.click("flipCoin");
    HL_ASSERT_SOON(h.shown("diceCaption"));
    EXPECT_TRUE(h.prop("diceCaptionText", "text").toString().contains(" flipped "));
    // Once the caption's time on the manual clock is over, it goes away by itself.
    h.clock.advance(2600);
    HL_ASSERT_SOON(!h.shown("diceCaption"));

    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("die20"));
    h.click("die20");
    // Two entries: the coin from before and this die.
    HL_ASSERT_SOON(!t.state()->log.isEmpty() && t.state()->log.size() == 2);
    // The clock step sits between two real waits, so that the event loop can run before and after
    // it.
    QTest::qWait(100);
    h.clock.advance(300);
    QTest::qWait(100);
    // On a display server the die flies: a picture of the screen once it landed and is captioned.
    const QString grabDir = qEnvironmentVariable("HEARTHLARK_GRAB_DIR");
    // Needs both the variable and a real X11 display; the offscreen platform would give no useful
    // picture.
    if (!grabDir.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        HL_ASSERT_SOON(h.shown("diceCaption"));
        QTest::qWait(400);
        h.window->window()->grabWindow().save(QDir(grabDir).filePath(QStringLiteral("dice-game-screen.png")));
    }
    // Moves the clock past the wait for the throw, but only if the die has not landed and been
    // captioned already.
    if (!h.shown("diceCaption"))
        h.clock.advance(6000);
    HL_ASSERT_SOON(h.shown("diceCaption"));
    // The result itself is random, so just the fixed end of the caption is compared.
    EXPECT_TRUE(h.prop("diceCaptionText", "text").toString().endsWith(" on a d20"));
}
