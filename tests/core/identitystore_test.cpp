#include "core/identitystore.h"
#include "core/json.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

struct Fixture {
    MemoryKeyValueStore local;
    MemoryKeyValueStore window1;
    MemoryKeyValueStore window2;
    ManualClock clock{1'000'000};
    IdentityStore first{local, window1, clock};
    IdentityStore second{local, window2, clock};

    // What the game screen does when it opens a room.
    QString open(IdentityStore& store, const QString& room)
    {
        const QString id = store.peerIdForRoom(room);
        store.remember(IdentityRecord{room, id, "Alex", clock.nowMs()});
        store.claim(id);
        return id;
    }
};

QStringList peerIds(const QJsonArray& list)
{
    QStringList out;
    for (const auto& v : list)
        out << v.toObject().value("peerId").toString();
    return out;
}

} // namespace

TEST(IdentityStore, RememberKeepsSixNewestWithoutDuplicates)
{
    Fixture f;
    for (int i = 1; i <= 7; ++i)
        f.first.remember(IdentityRecord{"ROOM", QString("p%1").arg(i), "n", i});
    EXPECT_EQ(peerIds(f.first.identities()), (QStringList{"p7", "p6", "p5", "p4", "p3", "p2"}));
    f.first.remember(IdentityRecord{"ROOM", "p4", "renamed", 99});
    EXPECT_EQ(peerIds(f.first.identities()), (QStringList{"p4", "p7", "p6", "p5", "p3", "p2"}));
    EXPECT_EQ(f.first.identities().at(0).toObject().value("name").toString(), "renamed");
}

TEST(IdentityStore, UpdateMergesAndMovesFirstOrDoesNothing)
{
    Fixture f;
    f.first.remember(IdentityRecord{"A", "p1", "n", 1});
    f.first.remember(IdentityRecord{"B", "p2", "n", 2});
    f.first.update("p1", QJsonObject{{"left", true}});
    const auto list = f.first.identities();
    EXPECT_EQ(peerIds(list), (QStringList{"p1", "p2"}));
    EXPECT_TRUE(list.at(0).toObject().value("left").toBool());
    EXPECT_EQ(list.at(0).toObject().value("room").toString(), "A");
    const auto before = jsonText(list);
    f.first.update("nobody", QJsonObject{{"left", true}});
    EXPECT_EQ(jsonText(f.first.identities()), before);
}

TEST(IdentityStore, ClaimsLapseAfterTenSeconds)
{
    Fixture f;
    EXPECT_FALSE(f.first.isClaimed("p1")); // missing claim counts as time 0
    f.first.claim("p1");
    f.clock.advance(9999);
    EXPECT_TRUE(f.first.isClaimed("p1"));
    f.clock.advance(1);
    EXPECT_FALSE(f.first.isClaimed("p1"));
    f.first.claim("p1");
    f.first.release("p1");
    EXPECT_FALSE(f.first.isClaimed("p1"));
    f.local.write("claim:p2", "garbage");
    EXPECT_FALSE(f.first.isClaimed("p2"));
}

TEST(IdentityStore, ReloadKeepsThePeerIdWhileItsClaimIsLive)
{
    Fixture f;
    const QString id = f.open(f.first, "ROOM");
    EXPECT_EQ(id.size(), 16);
    // A reload of the same window keeps its per-window store and so its id.
    EXPECT_EQ(f.first.peerIdForRoom("ROOM"), id);
    // A different room in the same window gets a new id and the window record follows it.
    EXPECT_NE(f.first.peerIdForRoom("OTHER"), id);
}

TEST(IdentityStore, SecondWindowGetsNewIdUntilFirstReleasesOrLapses)
{
    Fixture f;
    const QString id = f.open(f.first, "ROOM");
    const QString other = f.second.peerIdForRoom("ROOM");
    EXPECT_NE(other, id);

    // First window closes normally: its claim is released and a new window takes the old id.
    f.first.release(id);
    MemoryKeyValueStore window3;
    IdentityStore third(f.local, window3, f.clock);
    EXPECT_EQ(third.peerIdForRoom("ROOM"), id);

    // A crashed window: its last renewal lapses after 10000 ms.
    Fixture g;
    const QString crashed = g.open(g.first, "ROOM");
    g.clock.advance(IdentityStore::kRenewIntervalMs);
    g.first.claim(crashed);
    g.clock.advance(9000);
    EXPECT_NE(g.second.peerIdForRoom("ROOM"), crashed);
    MemoryKeyValueStore later;
    IdentityStore fresh(g.local, later, g.clock);
    g.clock.advance(1000);
    EXPECT_EQ(fresh.peerIdForRoom("ROOM"), crashed);
}

TEST(IdentityStore, LastFreeIdentitySkipsClaimedOnes)
{
    Fixture f;
    EXPECT_FALSE(f.first.lastFreeIdentity().has_value());
    f.first.remember(IdentityRecord{"OLD", "p1", "n", 1});
    f.first.remember(IdentityRecord{"NEW", "p2", "n", 2});
    f.first.claim("p2");
    const auto free = f.first.lastFreeIdentity();
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(free->room, "OLD");
    f.first.release("p2");
    EXPECT_EQ(f.first.lastFreeIdentity()->room, "NEW");
}

TEST(IdentityStore, UnreadableStoreBehavesAsEmpty)
{
    Fixture f;
    f.first.remember(IdentityRecord{"A", "p1", "n", 1});
    f.local.write("table-identities", "{broken");
    EXPECT_TRUE(f.first.identities().isEmpty());
    EXPECT_FALSE(f.first.lastFreeIdentity().has_value());
    f.local.setReadable(false);
    EXPECT_FALSE(f.first.isClaimed("p1"));
}

TEST(IdentityStore, TheSeatSecretStaysWithItsIdentity)
{
    Fixture f;
    const QString id = f.first.peerIdForRoom("ROOM");
    const QString secret = f.first.seatSecretFor(id);
    EXPECT_EQ(secret.size(), 32);
    EXPECT_NE(f.first.seatSecretFor(id), secret) << "not remembered yet: a new one each time";
    f.first.remember(IdentityRecord{.room = "ROOM", .peerId = id, .name = "Alex", .at = 1, .secret = secret});
    f.first.update(id, QJsonObject{{"at", 2.0}, {"left", true}});
    EXPECT_EQ(f.first.seatSecretFor(id), secret);
    EXPECT_EQ(f.first.identities().at(0).toObject().value("secret").toString(), secret);

    // Another window of the program, or the program started again, reads the same one.
    EXPECT_EQ(f.second.peerIdForRoom("ROOM"), id);
    EXPECT_EQ(f.second.seatSecretFor(id), secret);
    EXPECT_EQ(IdentityRecord::fromJson(f.second.identities().at(0).toObject()).secret, secret);
    EXPECT_FALSE((IdentityRecord{"ROOM", id, "Alex", 1}.toJson().contains("secret")));
}

namespace {

// Another program sharing the local store file (identitywindow.cpp), one line per question.
class OtherProgram {
public:
    explicit OtherProgram(const QString& file)
    {
        m_process.start(QStringLiteral(HEARTHLARK_IDENTITY_WINDOW), {file});
        m_process.waitForStarted();
    }
    ~OtherProgram()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QString ask(const QString& line)
    {
        m_process.write((line + '\n').toUtf8());
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

} // namespace

// Two running programs on one settings file: a claim one of them writes is seen by the other at
// once, in both directions, while both keep their stores open.
TEST(IdentityStore, ClaimsReachAnotherProgramOnTheSameFileAtOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    SettingsKeyValueStore local(file);
    MemoryKeyValueStore window;
    IdentityStore here(local, window, SystemClock::instance());
    OtherProgram other(file);

    ASSERT_EQ(other.ask("claimed p1"), "no"); // the other program has read the file
    EXPECT_FALSE(here.isClaimed("p1"));
    here.claim("p1");
    EXPECT_EQ(other.ask("claimed p1"), "yes");

    ASSERT_EQ(other.ask("claim p2"), "ok");
    EXPECT_TRUE(here.isClaimed("p2"));
    ASSERT_EQ(other.ask("release p2"), "ok");
    EXPECT_FALSE(here.isClaimed("p2"));
    here.release("p1");
    EXPECT_EQ(other.ask("claimed p1"), "no");
}

// A remembered identity nobody claims, two programs that have both read it, and both open its
// room: the second to open takes a new peer id, whichever program it is.
TEST(IdentityStore, TwoProgramsOpeningOneRoomNeverShareAPeerId)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        SettingsKeyValueStore seed(file);
        MemoryKeyValueStore window;
        IdentityStore(seed, window, SystemClock::instance()).remember(IdentityRecord{"ROOM", "olderid", "Alex", 1});
    }
    SettingsKeyValueStore local(file);
    MemoryKeyValueStore window;
    IdentityStore here(local, window, SystemClock::instance());
    OtherProgram other(file);
    ASSERT_EQ(other.ask("claimed olderid"), "no");
    EXPECT_FALSE(here.isClaimed("olderid"));

    const QString first = here.peerIdForRoom("ROOM");
    EXPECT_EQ(first, "olderid") << "a player coming back takes their old id";
    here.remember(IdentityRecord{"ROOM", first, "Alex", SystemClock::instance().nowMs()});
    here.claim(first);
    const QString second = other.ask("peer ROOM");
    EXPECT_NE(second, first);
    EXPECT_EQ(second.size(), 16);

    // And the other way round, in another room.
    here.remember(IdentityRecord{"HALL", "hallid", "Alex", 1});
    ASSERT_EQ(other.ask("claimed hallid"), "no");
    EXPECT_EQ(other.ask("peer HALL"), "hallid");
    EXPECT_NE(here.peerIdForRoom("HALL"), "hallid");
}
