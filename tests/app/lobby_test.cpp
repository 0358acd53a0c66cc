/*
 * Works the lobby as a user would, through a ViewHarness that types into and clicks items by name,
 * then reads back item properties, stored settings and the model to see which game was joined.
 * Tests that need earlier identities or settings write them to the harness's store first and then
 * reload the window, so the new lobby starts from them. Stored settings are compared as raw JSON
 * text, which is why expected strings carry their own quotes. Typing adds to what a field already
 * holds, so a test that needs a clean field empties it or takes a new harness.
 */
#include "viewharness.h"

#include "app/approotmodel.h"
#include "core/identitystore.h"
#include "core/randomstrings.h"
#include "core/settingkeys.h"
#include "samples/samplestore.h"

#include <QDir>
#include <QFile>

#include <QTemporaryDir>

using hl::test::ViewHarness;

namespace {

// In milliseconds, the unit of the clock and of the identity records.
constexpr qint64 kHour = 3'600'000;

void typeName(ViewHarness& h, const QString& name)
{
    h.type("nameField", name);
}

} // namespace

TEST(Lobby, JoinControlsNeedANonBlankName)
{
    // An empty name and one of three spaces count the same: blank after trimming.
    for (const QString& name : {QString(), QStringLiteral("   ")}) {
        ViewHarness h;
        typeName(h, name);
        h.type("codeField", "ABCD");
        EXPECT_FALSE(h.prop("createButton", "enabled").toBool()) << name.toStdString();
        EXPECT_FALSE(h.prop("joinButton", "enabled").toBool());
        EXPECT_TRUE(h.shown("nameHint"));
        // The disabled button and the Enter key are separate ways to join, so both are tried.
        h.click("createButton");
        h.type("codeField", "\n");
        EXPECT_FALSE(h.window->model()->inGame());
    }
}

TEST(Lobby, CreateSendsTrimmedNameStoresItAsTypedAndOpensTheGame)
{
    ViewHarness h;
    typeName(h, "  Alex  ");
    EXPECT_FALSE(h.shown("nameHint"));
    // The store keeps the spaces as typed; trimming happens on joining, where the model gets
    // "Alex".
    EXPECT_EQ(h.local.read(hl::settings::kPlayerName), QString("\"  Alex  \""));
    h.click("createButton");
    auto* model = h.window->model();
    ASSERT_TRUE(model->inGame());
    EXPECT_EQ(model->playerName(), "Alex");
    EXPECT_EQ(model->room().size(), 6);
    // Normalizing the generated code changes nothing, so another player can type it in and reach
    // the same room.
    EXPECT_EQ(hl::normalizeGameCode(model->room()), model->room());
    EXPECT_EQ(model->signalUrl(), hl::settings::defaultSignalUrl());
    EXPECT_TRUE(h.shown("gameScreen"));

    h.click("leaveButton");
    EXPECT_FALSE(model->inGame());
    EXPECT_TRUE(h.shown("lobbyView"));
    EXPECT_EQ(h.prop("nameField", "text").toString(), "  Alex  ");
}

TEST(Lobby, NameFieldRefusesMoreThan32Characters)
{
    ViewHarness h;
    typeName(h, QString(40, u'x'));
    // Of the 40 characters typed, the last 8 are dropped.
    EXPECT_EQ(h.prop("nameField", "text").toString().size(), 32);
}

TEST(Lobby, CodeFieldNormalizesWhileTyping)
{
    // Separators are removed, letters become capitals and the result is cut at 12 characters: the
    // 13 letters typed in the second case lose their final m.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"k7-qm 2x", "K7QM2X"},
        {"abcdefghijklm", "ABCDEFGHIJKL"},
        {"a.b", "AB"},
    };
    for (const auto& c : cases) {
        ViewHarness h;
        h.type("codeField", QString::fromLatin1(c.typed));
        EXPECT_EQ(h.prop("codeField", "text").toString(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST(Lobby, CodeNeedsFourCharactersByButtonAndByEnter)
{
    ViewHarness h;
    typeName(h, "Alex");
    // Three characters are one short of the minimum. The "d" typed further down is added to them,
    // giving "abcd", which joins as ABCD.
    h.type("codeField", "abc");
    EXPECT_FALSE(h.prop("joinButton", "enabled").toBool());
    h.key(Qt::Key_Return);
    EXPECT_FALSE(h.window->model()->inGame());

    h.type("codeField", "d");
    EXPECT_TRUE(h.prop("joinButton", "enabled").toBool());
    h.key(Qt::Key_Return);
    ASSERT_TRUE(h.window->model()->inGame());
    EXPECT_EQ(h.window->model()->room(), "ABCD");

    // The first harness is already in a game, so the button is tried in a new one.
    ViewHarness byButton;
    typeName(byButton, "Alex");
    byButton.type("codeField", "wxyz");
    byButton.click("joinButton");
    EXPECT_EQ(byButton.window->model()->room(), "WXYZ");
}

TEST(Lobby, RejoinOfferedOnlyForRecentUnendedUnclaimedIdentities)
{
    // The first two rows put the age limit between 11 and 13 hours. The other three are one hour
    // old, well within it, so the flag or the claim alone must withdraw the offer.
    const struct {
        const char* label;
        qint64 age;
        bool left;
        bool kicked;
        bool claimed;
        bool offered;
    } cases[] = {
        {"11 hours", 11 * kHour, false, false, false, true},
        {"13 hours", 13 * kHour, false, false, false, false},
        {"left", 1 * kHour, true, false, false, false},
        {"kicked", 1 * kHour, false, true, false, false},
        {"claimed by another window", 1 * kHour, false, false, true, false},
    };
    for (const auto& c : cases) {
        ViewHarness seed;
        // A second window store over the same local store makes the claim below belong to another
        // window, not to the one under test.
        hl::MemoryKeyValueStore otherWindow;
        hl::IdentityStore identities(seed.local, otherWindow, seed.clock);
        hl::IdentityRecord record{"ROOM42", "peerpeerpeerpeer", "Alex", seed.clock.nowMs() - c.age, c.left, c.kicked};
        identities.remember(record);
        if (c.claimed)
            identities.claim(record.peerId);
        // The record was added after the window had opened; reloading makes the lobby look at the
        // identities again.
        seed.window->reload();
        QCoreApplication::processEvents();
        EXPECT_EQ(seed.shown("rejoinButton"), c.offered) << c.label;
        if (c.offered) {
            EXPECT_EQ(seed.prop("rejoinButton", "text").toString(), QString::fromUtf8("\u21BA Rejoin game ROOM42"));
            EXPECT_FALSE(seed.prop("rejoinButton", "enabled").toBool()); // no name yet
            typeName(seed, "Alex");
            seed.click("rejoinButton");
            EXPECT_EQ(seed.window->model()->room(), "ROOM42") << c.label;
        }
    }
}

TEST(Lobby, ClaimedIdentityIsSkippedForTheNextOne)
{
    ViewHarness h;
    hl::MemoryKeyValueStore otherWindow;
    hl::IdentityStore identities(h.local, otherWindow, h.clock);
    identities.remember(hl::IdentityRecord{"OLDER1", "aaaaaaaaaaaaaaaa", "A", h.clock.nowMs() - kHour});
    identities.remember(hl::IdentityRecord{"NEWER1", "bbbbbbbbbbbbbbbb", "A", h.clock.nowMs()});
    // Claiming the newest record must not end the search: the lobby goes on to the one from an
    // hour earlier.
    identities.claim("bbbbbbbbbbbbbbbb");
    h.window->reload();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.prop("rejoinButton", "text").toString(), QString::fromUtf8("\u21BA Rejoin game OLDER1"));
}

TEST(Lobby, HiddenCodeShowsDiscsAndNeverTheRoom)
{
    ViewHarness h;
    // Has to be stored before the reload, like the identity below, so that the lobby comes up with
    // the code already hidden.
    h.local.write(hl::settings::kHideCode, "true");
    hl::MemoryKeyValueStore otherWindow;
    hl::IdentityStore(h.local, otherWindow, h.clock)
        .remember(hl::IdentityRecord{"SECRET", "cccccccccccccccc", "A", h.clock.nowMs()});
    h.window->reload();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.prop("rejoinButton", "text").toString(), QString::fromUtf8("\u21BA Rejoin your last game"));
    EXPECT_EQ(h.prop("codeField", "echoMode").toInt(), 2); // TextInput.Password
}

TEST(Lobby, StartAddressRoomFillsTheCodeNormalized)
{
    ViewHarness h(QUrl("https://hearthlark.app/join?room=k7qm-2x"));
    EXPECT_EQ(h.prop("codeField", "text").toString(), "K7QM2X");
    // The address is percent-decoded before the code is normalized: "ab%20cd" becomes "ab cd",
    // then ABCD.
    ViewHarness scheme(QUrl("hearthlark://join?room=ab%20cd"));
    EXPECT_EQ(scheme.prop("codeField", "text").toString(), "ABCD");
}

TEST(Lobby, ServerAddressDefaultResetAndTrim)
{
    ViewHarness h;
    h.click("advancedToggle");
    ASSERT_TRUE(h.shown("signalField"));
    EXPECT_FALSE(h.shown("resetSignalButton"));

    h.type("signalField", " "); // differs only by a space
    EXPECT_TRUE(h.shown("resetSignalButton"));
    EXPECT_EQ(h.prop("resetSignalButton", "text").toString(), "Reset to " + hl::settings::defaultSignalUrl());
    h.click("resetSignalButton");
    EXPECT_EQ(h.prop("signalField", "text").toString(), hl::settings::defaultSignalUrl());
    EXPECT_FALSE(h.shown("resetSignalButton"));

    // An emptied field joins with the default address.
    QQuickItem* field = h.require("signalField");
    field->setProperty("text", QString());
    // Setting text from code does not emit textEdited, which Qt Quick sends only for a user's
    // edits. It is invoked by hand so that the emptied field is stored.
    QMetaObject::invokeMethod(field, "textEdited");
    // The empty string itself is stored, not the default address; the default takes its place only
    // on joining.
    EXPECT_EQ(h.local.read(hl::settings::kSignalUrl), QString("\"\""));
    typeName(h, "Alex");
    h.click("createButton");
    EXPECT_EQ(h.window->model()->signalUrl(), hl::settings::defaultSignalUrl());

    // A typed address is sent trimmed and stored as typed.
    ViewHarness typed;
    typed.click("advancedToggle");
    QQuickItem* address = typed.require("signalField");
    // Emptied first, because the typed address would otherwise be added to the default one.
    address->setProperty("text", QString());
    QMetaObject::invokeMethod(address, "textEdited");
    typed.type("signalField", "  wss://signal.example.org  ");
    typeName(typed, "Bo");
    typed.click("createButton");
    EXPECT_EQ(typed.window->model()->signalUrl(), "wss://signal.example.org");
    EXPECT_EQ(typed.local.read(hl::settings::kSignalUrl), QString("\"  wss://signal.example.org  \""));
}

TEST(Lobby, VersionLabelAndLegalNoticeLink)
{
    ViewHarness h;
    EXPECT_EQ(h.prop("versionLabel", "text").toString(), "v0.1.56");
    QQuickItem* notice = h.require("legalNotice");
    // The signal is raised directly, so the test needs no position of a link within the text. Of
    // the two addresses only the https one may be opened; the file address is dropped.
    QMetaObject::invokeMethod(notice, "linkActivated", Q_ARG(QString, "https://example.org/policy"));
    QMetaObject::invokeMethod(notice, "linkActivated", Q_ARG(QString, "file:///etc/passwd"));
    ASSERT_EQ(h.opened.size(), 1);
    EXPECT_EQ(h.opened.first(), QUrl("https://example.org/policy"));
}

TEST(Lobby, TheSamplesBlockCountsExportsAndClearsTheKeptSamples)
{
    ViewHarness h;
    // Opens the same file the lobby reads, and fills it before the section is opened and the
    // samples are counted.
    const hl::samples::SampleStore store(h.files.filePath("samples.sqlite"));
    for (const char* name : {"Lightning Bolt", "Opt"}) {
        hl::recognition::RecognitionSample s;
        s.name = name;
        s.scryfall = "id";
        s.source = "auto";
        s.at = 1;
        s.jpeg = "jpeg";
        ASSERT_TRUE(std::holds_alternative<QString>(store.put(s)));
    }
    EXPECT_EQ(h.item("samplesPanel"), nullptr) << "made only when the section opens";
    h.click("advancedToggle");
    HL_ASSERT_SOON(h.shown("samplesRow"));
    EXPECT_EQ(h.prop("samplesCount", "text").toString(), "2 samples saved");
    EXPECT_FALSE(h.prop("saveSamplesBox", "checked").toBool());
    h.click("saveSamplesBox");
    EXPECT_EQ(h.local.read(hl::settings::kSaveSamples), "true");

    h.click("exportSamplesButton");
    HL_ASSERT_SOON(h.shown("samplesNotice"));
    const QDir downloads(h.files.filePath("downloads"));
    const QStringList saved = downloads.entryList({"hearthlark-samples-*.jsonl"});
    ASSERT_EQ(saved.size(), 1);
    QFile file(downloads.filePath(saved[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export writes one line for each sample, each ended by a newline, so two samples give
    // two.
    EXPECT_EQ(file.readAll().count('\n'), 2);
    EXPECT_TRUE(h.prop("samplesNotice", "text").toString().contains(saved[0]));

    h.click("clearSamplesButton");
    // The count is waited for because clearing need not be finished when the click returns. With
    // nothing left, export and clear are both disabled.
    HL_ASSERT_SOON(h.prop("samplesCount", "text").toString() == "0 samples saved");
    EXPECT_FALSE(h.prop("exportSamplesButton", "enabled").toBool());
    EXPECT_FALSE(h.prop("clearSamplesButton", "enabled").toBool());
}

TEST(Lobby, ADamagedSamplesFileIsNamedInsteadOfTheCount)
{
    ViewHarness h;
    QFile damaged(h.files.filePath("samples.sqlite"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" lack the header of an SQLite database, so the file exists but cannot be
    // read as one. It is closed before the section opens so that the bytes are on disk by then.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    h.click("advancedToggle");
    HL_ASSERT_SOON(h.shown("samplesWarning"));
    EXPECT_FALSE(h.shown("samplesRow"));
    // Only the start is compared, since the text in the brackets is the detail of the error.
    EXPECT_TRUE(h.prop("samplesWarning", "text").toString().startsWith("Couldn't read the saved samples ("));
}
