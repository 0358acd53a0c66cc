/*
 * Checks that records made by the build functions survive the trip through JSON. One test walks a
 * table in which each row holds a built record and a lambda with the expectations for its own
 * fields. The loop stamps a copy of the record with an id, a time and an author, parses it with
 * GameEvent::fromJson, checks those shared fields and then hands the event to the row's lambda. A
 * new builder needs only a new row, since the stamping and the shared checks apply to each one.
 */
#include "eventbuilder.h"

#include "game/gameevent.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hl::game;

namespace {

// Each builder's record, stamped, parses back into the fields it was built from.
struct BuilderCase {
    // Shown through SCOPED_TRACE when an expectation fails. All rows run inside one test, so
    // without it a failure would not say which row it came from.
    const char* label;
    QJsonObject record;
    // Gets the parsed event and checks only what is particular to its row; id, time and author are
    // checked by the loop.
    std::function<void(const GameEvent&)> check;
};

} // namespace

TEST(GameEventBuilders, ParseBackIntoTheirFields)
{
    // An explicit JSON null, passed where a card has no known name, id, picture or former name.
    // The rows below expect such a field to come back as an empty optional, not as an empty
    // string.
    const QJsonValue null(QJsonValue::Null);
    const std::vector<BuilderCase> cases = {
        {"life", build::life("p2", -3), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Life);
             EXPECT_EQ(e.player, "p2");
             EXPECT_EQ(e.delta, -3);
         }},
        {"poison", build::poison("p2", 1), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Poison);
             EXPECT_EQ(e.delta, 1);
         }},
        {"cmdr", build::commanderDamage("p2", "p3", 1, 5), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Cmdr);
             // Player and source are different ids here, so a builder or parser that swapped them
             // would fail.
             EXPECT_EQ(e.player, "p2");
             EXPECT_EQ(e.source, "p3");
             EXPECT_EQ(e.slot, 1);
             EXPECT_EQ(e.delta, 5);
         }},
        {"tax", build::commanderTax("p1", 0, 1), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Tax);
             EXPECT_EQ(e.slot, 0);
         }},
        {"ctr", build::playerCounter("p1", PlayerCounter::Rad, 2), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Ctr);
             EXPECT_EQ(e.counter, PlayerCounter::Rad);
             // The counter is kept both as an enum value and as its text key, and the two must
             // agree.
             EXPECT_EQ(e.key, "rad");
         }},
        {"turn", build::turn("p3", 7), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Turn);
             EXPECT_EQ(e.player, "p3");
             EXPECT_EQ(e.turnNumber, 7);
         }},
        {"monarch none", build::monarch(std::nullopt), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Monarch);
             EXPECT_FALSE(e.player);
         }},
        {"initiative", build::initiative(QStringLiteral("p1")), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Initiative);
             EXPECT_EQ(e.player, "p1");
         }},
        {"night", build::day(QStringLiteral("night")), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Day);
             EXPECT_EQ(e.day, "night");
         }},
        {"reset", build::reset(30), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Reset);
             EXPECT_EQ(e.life, 30);
         }},
        {"kick", build::kick("p4"), [](const GameEvent& e) { EXPECT_EQ(e.player, "p4"); }},
        {"seats shuffled", build::seats({"b", "a"}, false), [](const GameEvent& e) {
             EXPECT_EQ(e.order, (QStringList{"b", "a"}));
             EXPECT_FALSE(e.set);
             // For a shuffle the builder leaves "set" out of the record instead of writing false,
             // and the parser reads the missing key as false.
             EXPECT_FALSE(e.raw.contains("set"));
         }},
        {"seats by hand", build::seats({"a"}, true), [](const GameEvent& e) { EXPECT_TRUE(e.set); }},
        {"retract", build::retract("e9", false), [](const GameEvent& e) {
             EXPECT_EQ(e.target, "e9");
             EXPECT_FALSE(e.on);
         }},
        {"one die", build::roll(20, {17}), [](const GameEvent& e) {
             EXPECT_EQ(e.sides, 20);
             EXPECT_EQ(e.result, 17);
             // A single die gives only its result; the list of dice is filled only when several
             // were thrown, as in the next row.
             EXPECT_FALSE(e.dice);
         }},
        {"three dice", build::roll(6, {1, 6, 3}), [](const GameEvent& e) {
             // The result is the sum of the faces, 1 + 6 + 3 = 10, while the list keeps them in
             // the order thrown.
             EXPECT_EQ(e.result, 10);
             EXPECT_EQ(e.dice, (QList<double>{1, 6, 3}));
         }},
        {"unrecognized play", build::play(null, null), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Play);
             EXPECT_FALSE(e.name);
         }},
        {"tap", build::tap(true, "Forest", "f1"), [](const GameEvent& e) {
             EXPECT_TRUE(e.tapped);
             EXPECT_EQ(e.name, "Forest");
             EXPECT_EQ(e.scryfall, "f1");
         }},
        {"zone", build::zone("exile", "Opt", null), [](const GameEvent& e) { EXPECT_EQ(e.zone, "exile"); }},
        {"rename", build::rename(null, "Opt", "o1"), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Rename);
             EXPECT_FALSE(e.from);
             EXPECT_EQ(e.name, "Opt");
         }},
        {"virtual", build::virtualCard(true, "Sol Ring", "s1"), [](const GameEvent& e) { EXPECT_TRUE(e.on); }},
        {"private card", build::card("Opt", null, "o1", QStringList{"p2"}), [](const GameEvent& e) {
             EXPECT_EQ(e.kind, EventKind::Card);
             EXPECT_EQ(e.to, (QStringList{"p2"}));
             EXPECT_FALSE(e.img);
         }},
        {"table card", build::card("Opt", "https://img/o.jpg", "o1"), [](const GameEvent& e) {
             // Without a recipient list the optional stays empty, which tells a card shown to the
             // table from a private one.
             EXPECT_FALSE(e.to);
             EXPECT_EQ(e.img, "https://img/o.jpg");
         }},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The table is const and stamp writes into the record it is given, so each round works on
        // a copy.
        QJsonObject record = c.record;
        build::stamp(record, "e1", 1234, "p1");
        const GameEvent e = GameEvent::fromJson(record);
        EXPECT_EQ(e.id, "e1");
        EXPECT_EQ(e.time, 1234);
        EXPECT_EQ(e.by, "p1");
        // Compares the parsed kind with the record's own "k" text. This also covers the rows whose
        // lambda does not look at the kind, such as kick, seats and tap.
        EXPECT_EQ(eventKindName(e.kind), record.value("k").toString());
        c.check(e);
    }
}
