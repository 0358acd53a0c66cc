// The table model over real game documents: one stable row per seated player through joins,
// departures, reorders and layout changes; what each row carries; the spotlight; the peers'
// pictures and connection states; seats.
#include "tabletestsupport.h"

#include "net/mediastream.h"
#include "table/tablemodel.h"
#include "video/trackref.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using hl::table::TableModel;
using hl::test::GameTable;

namespace {

// Reads a row through data(), the way a view does, so the tests see what the model publishes and
// not its inner state.
QVariant role(const TableModel& model, int row, TableModel::Role r)
{
    return model.data(model.index(row), r);
}

// The row's tile in the pixels of the main area, with its origin at the top left.
QRectF box(const TableModel& model, int row)
{
    return role(model, row, TableModel::BoxRole).toRectF();
}

// Every structural signal of a model, to tell row moves from resets.
struct RowSignals {
    // The spies count from construction, so build this after the starting players are seated, or
    // filling the table would be counted too.
    explicit RowSignals(QAbstractItemModel& model)
        : reset(&model, &QAbstractItemModel::modelReset), inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved), moved(&model, &QAbstractItemModel::rowsMoved),
          layout(&model, &QAbstractItemModel::layoutChanged), changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    // Call this before a step to count that step's signals alone.
    void clear()
    {
        // The list holds pointers so that the spies themselves are emptied and not copies of them.
        for (QSignalSpy* spy : {&reset, &inserted, &removed, &moved, &layout, &changed})
            spy->clear();
    }
    QSignalSpy reset, inserted, removed, moved, layout, changed;
};

// Without a video track the summary's stream stays empty, like a peer that sends no picture. Each
// call with a track wraps it in a new MediaStream, so two calls with one track give different
// streams that share it.
hl::net::PeerSummary peer(const QString& id, const QString& connection,
                          std::shared_ptr<hl::media::VideoTrack> video = nullptr)
{
    hl::net::PeerSummary summary;
    summary.id = id;
    summary.name = "name of " + id;
    summary.connection = connection;
    if (video)
        summary.stream = std::make_shared<hl::net::MediaStream>(hl::net::MediaStream{std::move(video), nullptr});
    return summary;
}

} // namespace

// The steps build on each other: each starts from the rows and the order the step before it left,
// and checks both the resulting order and the kind of signal that led to it.
TEST(TableModel, RowsStayPutThroughJoinsDeparturesReordersAndLayoutChanges)
{
    GameTable table;
    table.seat("a", "Ana");
    table.seat("b", "Bo");
    table.seat("c", "Cy");
    TableModel model(table["a"], table.coalescer, "a");
    // Checks the model's signals and indexes against Qt's model contract for the whole test; in
    // Fatal mode a breach aborts the run at the change that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.seatedIds(), QStringList({"a", "b", "c"}));
    RowSignals rows(model);

    // A new layout and a new area size only move the boxes.
    model.setLayout("spotlight");
    model.setAreaSize(QSizeF(1000, 600));
    // Counts cannot be negative, so a sum of zero proves that none of these signals came.
    EXPECT_EQ(rows.reset.count() + rows.inserted.count() + rows.removed.count() + rows.moved.count(), 0);
    EXPECT_GT(rows.changed.count(), 0);
    // With no turn and no chosen player the first row is the big one, so row 1 is among the small
    // tiles.
    EXPECT_TRUE(role(model, 1, TableModel::CompactRole).toBool());

    // A new seat order moves rows.
    rows.clear();
    // The change is made in b's document while the model reads a's, so it reaches the rows only
    // through the sync.
    table["b"].setSeats({"c", "a", "b"});
    table.sync();
    EXPECT_EQ(model.seatedIds(), QStringList({"c", "a", "b"}));
    // The number of moves is left open, since one new order can be reached by different series of
    // moves.
    EXPECT_GT(rows.moved.count(), 0);
    // layoutChanged is ruled out as well: it could announce a new order without saying which row
    // went where.
    EXPECT_EQ(rows.reset.count() + rows.inserted.count() + rows.removed.count() + rows.layout.count(), 0);

    // A player joins: one row inserted, in seat order after the listed ones.
    rows.clear();
    // No sync follows, so the new row has to be there once seat() returns.
    table.seat("d", "Di");
    EXPECT_EQ(model.seatedIds(), QStringList({"c", "a", "b", "d"}));
    EXPECT_EQ(rows.inserted.count(), 1);
    EXPECT_EQ(rows.reset.count() + rows.removed.count(), 0);

    // A player voted out leaves: one row removed.
    rows.clear();
    // All three other players vote, each in their own document, so the needed number is reached
    // whatever share of the table it is; the sync brings the votes together.
    table["a"].voteKick("c");
    table["b"].voteKick("c");
    table["d"].voteKick("c");
    table.sync();
    EXPECT_EQ(model.seatedIds(), QStringList({"a", "b", "d"}));
    EXPECT_EQ(rows.removed.count(), 1);
    EXPECT_EQ(rows.reset.count() + rows.inserted.count(), 0);

    // Nothing changes: no signal at all.
    rows.clear();
    model.setLayout("spotlight");
    model.setLayout("no such layout");
    EXPECT_EQ(model.layout(), "spotlight");
    EXPECT_EQ(rows.changed.count() + rows.moved.count(), 0);
}

TEST(TableModel, RowsCarryTheGameDetailsOfEachPlayer)
{
    GameTable table;
    table.seat("a", "Ana");
    table.seat("b", "Bo");
    table.seat("c", "Cy");
    TableModel model(table["a"], table.coalescer, "a");

    EXPECT_EQ(role(model, 0, TableModel::PlayerIdRole).toString(), "a");
    EXPECT_EQ(role(model, 0, TableModel::NameRole).toString(), "Ana");
    EXPECT_TRUE(role(model, 0, TableModel::IsMeRole).toBool());
    EXPECT_FALSE(role(model, 1, TableModel::IsMeRole).toBool());
    // Seats count from zero, so the second player seated has seat 1, and the colour below belongs
    // to that seat.
    EXPECT_EQ(role(model, 1, TableModel::SeatRole).toInt(), 1);
    EXPECT_EQ(role(model, 1, TableModel::SeatColorRole).value<QColor>(), QColor("#4ea8de"));
    EXPECT_FALSE(role(model, 0, TableModel::IsTurnRole).toBool()); // no turn yet

    // One vote of the two needed: the text changes, but Bo stays seated and the row numbers used
    // below still hold.
    table["a"].voteKick("b");
    table["c"].push(hl::game::build::monarch(QStringLiteral("c")));
    table.sync();
    EXPECT_EQ(role(model, 1, TableModel::VoteTextRole).toString(), "Vote to remove 1/2");
    EXPECT_EQ(role(model, 1, TableModel::VoteTooltipRole).toString(), "Votes to remove Bo: 1 of 2 needed");
    EXPECT_EQ(role(model, 0, TableModel::VoteTextRole).toString(), "");
    EXPECT_TRUE(role(model, 2, TableModel::MonarchRole).toBool());
    EXPECT_FALSE(role(model, 0, TableModel::MonarchRole).toBool());

    // The same order as before, so each player keeps their row when the turn is passed.
    table["a"].setSeats({"a", "b", "c"});
    table["a"].passTurn();
    table.sync();
    // Each bool adds 0 or 1, so a sum of 1 means exactly one row has the turn, whichever it is.
    const int turn = role(model, 0, TableModel::IsTurnRole).toBool() + role(model, 1, TableModel::IsTurnRole).toBool()
                     + role(model, 2, TableModel::IsTurnRole).toBool();
    EXPECT_EQ(turn, 1);
}

TEST(TableModel, TheSpotlightPlayerGoesBigUntilTheTurnPasses)
{
    GameTable table;
    for (const char* id : {"a", "b", "c", "d"})
        table.seat(id, QString("P") + id);
    TableModel model(table["a"], table.coalescer, "a");
    // No area size is set, and the expected boxes are those of a 1200 x 700 area: the small column
    // takes 264 px from x = 8, the focus starts 8 px after it at 280 and is 1200 - 280 - 8 = 912
    // wide.
    model.setLayout("spotlight");

    // Nobody's turn and no choice: the first seated player is big.
    EXPECT_EQ(box(model, 0), QRectF(280, 8, 912, 684));
    EXPECT_FALSE(role(model, 0, TableModel::CompactRole).toBool());

    QSignalSpy spotlight(&model, &TableModel::spotlightChanged);
    model.spotlightPlayer("c");
    EXPECT_EQ(model.spotlight(), "c");
    // The player keeps row 2 and only the boxes change. The others fill the column in seat order,
    // each 264 x 9 / 16 = 148.5 high with a gap of 8, so their tops are at 8, 164.5 and 321.
    EXPECT_EQ(box(model, 2), QRectF(280, 8, 912, 684));
    EXPECT_EQ(box(model, 0), QRectF(8, 8, 264, 148.5));
    EXPECT_EQ(box(model, 1), QRectF(8, 164.5, 264, 148.5));
    EXPECT_EQ(box(model, 3), QRectF(8, 321, 264, 148.5));
    EXPECT_TRUE(role(model, 3, TableModel::CompactRole).toBool());
    EXPECT_EQ(role(model, 3, TableModel::ZRole).toInt(), 0);

    // Other changes keep the choice; a new turn clears it and the turn player goes big.
    table["b"].voteKick("d");
    table.sync();
    EXPECT_EQ(model.spotlight(), "c");
    table["a"].randomFirstPlayer();
    table.sync();
    EXPECT_EQ(model.spotlight(), "");
    // One signal for choosing c and one for the clearing; the vote in between gave none.
    EXPECT_EQ(spotlight.count(), 2);
    // The first player is random, so the test asks the document who it is and finds the row by
    // that id.
    const auto turnPlayer = table["a"].getSnapshot()->turn.player;
    ASSERT_TRUE(turnPlayer);
    const int big = int(model.seatedIds().indexOf(*turnPlayer));
    EXPECT_EQ(box(model, big), QRectF(280, 8, 912, 684));

    // Picture in picture: the focus fills the area, the others float above it.
    model.setLayout("pip");
    EXPECT_EQ(box(model, big), QRectF(8, 8, 1184, 684));
    // Some row other than the big one; the remainder wraps from the last row to row 0.
    EXPECT_EQ(role(model, (big + 1) % 4, TableModel::ZRole).toInt(), 1);
}

TEST(TableModel, PeersGiveConnectionStatesAndOnePictureObjectPerTrack)
{
    GameTable table;
    table.seat("a", "Ana");
    table.seat("b", "Bo");
    table.seat("c", "Cy");
    TableModel model(table["a"], table.coalescer, "a");
    auto track = std::make_shared<hl::media::VideoTrack>();

    // No peers yet: the others are absent; the own row has no connection state.
    EXPECT_EQ(role(model, 0, TableModel::ConnectionRole).toString(), "");
    EXPECT_EQ(role(model, 1, TableModel::ConnectionRole).toString(), "absent");

    // Each call gives the whole list of peers: a player missing from it becomes absent, as c does
    // further down.
    model.setPeers({peer("b", "connected", track), peer("c", "connecting")});
    EXPECT_EQ(role(model, 1, TableModel::ConnectionRole).toString(), "connected");
    EXPECT_EQ(role(model, 2, TableModel::ConnectionRole).toString(), "connecting");
    auto* first = role(model, 1, TableModel::VideoRole).value<hl::video::TrackRef*>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->track(), track);
    EXPECT_EQ(role(model, 2, TableModel::VideoRole).value<hl::video::TrackRef*>(), nullptr);

    // A new stream object with the same video track keeps the picture object.
    model.setPeers({peer("b", "disconnected", track), peer("c", "connecting")});
    // Compares addresses: the stream is a new object here, so the model has to go by the track
    // inside it to keep the same picture object.
    EXPECT_EQ(role(model, 1, TableModel::VideoRole).value<hl::video::TrackRef*>(), first);
    EXPECT_EQ(role(model, 1, TableModel::ConnectionRole).toString(), "disconnected");

    // A new track gets a new one; the old one goes.
    QPointer<hl::video::TrackRef> old(first);
    auto next = std::make_shared<hl::media::VideoTrack>();
    model.setPeers({peer("b", "connected", next)});
    auto* second = role(model, 1, TableModel::VideoRole).value<hl::video::TrackRef*>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->track(), next);
    EXPECT_EQ(role(model, 2, TableModel::ConnectionRole).toString(), "absent");
    // No event loop runs in the test, so an object released with deleteLater() would still exist;
    // this carries out such pending deletions before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    // The own picture.
    hl::video::TrackRef own(std::make_shared<hl::media::VideoTrack>(), table.coalescer);
    // The own picture stays the caller's: this one lives on the stack, so the model must not
    // delete it.
    model.setOwnVideo(&own);
    EXPECT_EQ(role(model, 0, TableModel::VideoRole).value<hl::video::TrackRef*>(), &own);
    model.setOwnVideo(nullptr);
    EXPECT_EQ(role(model, 0, TableModel::VideoRole).value<hl::video::TrackRef*>(), nullptr);
    // A picture deleted while shown leaves the row.
    auto gone = std::make_unique<hl::video::TrackRef>(std::make_shared<hl::media::VideoTrack>(), table.coalescer);
    model.setOwnVideo(gone.get());
    EXPECT_EQ(role(model, 0, TableModel::VideoRole).value<hl::video::TrackRef*>(), gone.get());
    // The model is not told with setOwnVideo(nullptr), so it has to notice the deletion itself
    // instead of handing out a dangling pointer.
    gone.reset();
    EXPECT_EQ(role(model, 0, TableModel::VideoRole).value<hl::video::TrackRef*>(), nullptr);
}

TEST(TableModel, SeatOrderAndSavingSeats)
{
    GameTable table;
    table.seat("a", "Ana");
    table.seat("b", "Bo");
    TableModel model(table["a"], table.coalescer, "a");
    const QVariantList order = model.seatOrder();
    ASSERT_EQ(order.size(), 2);
    const QVariantMap second = order[1].toMap();
    EXPECT_EQ(second["id"].toString(), "b");
    EXPECT_EQ(second["name"].toString(), "Bo");
    EXPECT_EQ(second["seat"].toInt(), 1);
    EXPECT_EQ(second["color"].value<QColor>(), QColor("#4ea8de"));

    // An unchanged order is still recorded.
    model.saveSeats({"a", "b"});
    EXPECT_EQ(table.seatsEvents("a"), 1);
    model.saveSeats({"b", "a"});
    EXPECT_EQ(table.seatsEvents("a"), 2);
    // The model writes to the document it reads, so the new order shows without a sync.
    EXPECT_EQ(model.seatedIds(), QStringList({"b", "a"}));
}

TEST(TableModel, TheTrackedCardMenuNamesTrackedCardsOnly)
{
    GameTable table;
    table.seat("a", "Ana");
    table.seat("b", "Bo");
    TableModel model(table["a"], table.coalescer, "a");
    // Corners are fractions of the picture. The second outline lies wholly inside the first, the
    // other two apart from both, so each point below picks a known set of cards.
    const QJsonArray quad{QJsonArray{0.1, 0.1}, QJsonArray{0.3, 0.1}, QJsonArray{0.3, 0.4}, QJsonArray{0.1, 0.4}};
    const QJsonArray small{QJsonArray{0.15, 0.15}, QJsonArray{0.25, 0.15}, QJsonArray{0.25, 0.3},
                           QJsonArray{0.15, 0.3}};
    const QJsonArray other{QJsonArray{0.6, 0.6}, QJsonArray{0.8, 0.6}, QJsonArray{0.8, 0.9}, QJsonArray{0.6, 0.9}};
    const QJsonArray loose{QJsonArray{0.6, 0.1}, QJsonArray{0.8, 0.1}, QJsonArray{0.8, 0.4}, QJsonArray{0.6, 0.4}};
    table["b"].setBoard(QJsonObject{
        {"cards",
         QJsonArray{QJsonObject{{"track", 1}, {"name", "Sol Ring"}, {"guess", "Sol Ring"}, {"quad", quad}},
                    QJsonObject{{"track", 2}, {"name", QJsonValue()}, {"guess", "Opt"}, {"quad", small}},
                    QJsonObject{{"track", 3}, {"name", QJsonValue()}, {"guess", QJsonValue()}, {"quad", other}},
                    QJsonObject{{"name", "Island"}, {"quad", loose}}}},
        {"at", 1}});
    table.sync();

    // An invalid result would turn into an empty title here, so the points without a menu are
    // checked with isValid() instead.
    const auto title = [&](QPointF point) {
        return model.trackedCardMenu("b", point).toMap().value("title").toString();
    };
    // Inside the large outline but left of the small one, which starts at x = 0.15, so just one
    // card lies under the point.
    EXPECT_EQ(title({0.12, 0.35}), "Sol Ring");
    EXPECT_EQ(title({0.2, 0.2}), "Opt?"); // the smallest outline under the point
    // Neither a name nor a guess, yet the card has a track number, so it still gets a menu.
    EXPECT_EQ(title({0.7, 0.7}), "Unrecognized card");
    EXPECT_FALSE(model.trackedCardMenu("b", {0.7, 0.2}).isValid()); // no track number
    EXPECT_FALSE(model.trackedCardMenu("b", {0.5, 0.5}).isValid());
    EXPECT_EQ(model.trackedCardMenu("b", {0.2, 0.2}).toMap().value("card").toMap().value("track").toInt(), 2);
    // The point that gave Sol Ring above has no menu once tracking is hidden.
    model.setShowTracking(false);
    EXPECT_FALSE(model.trackedCardMenu("b", {0.12, 0.35}).isValid());
}
