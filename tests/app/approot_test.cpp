/*
 * Drives the host window as a user would and checks how it starts, fails, recovers and takes
 * command-line input. Most tests use ViewHarness, which brings up a window and finds, clicks and
 * types into items by object name. The two start-up tests build a HostWindow themselves from
 * HostParts, because they must hook in between construction and the first frame. Plain
 * expectations check what must hold at once, while HL_ASSERT_SOON covers what arrives later.
 */
#include "viewharness.h"

#include "support/soon.h"

#include "app/approotmodel.h"
#include "core/settingkeys.h"
#include "host/commandline.h"
#include "video/mediasession.h"

#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <atomic>

using hl::test::ViewHarness;

TEST(HostWindow, OneOrdinaryWindowOfTheRightSize)
{
    ViewHarness h;
    QQuickWindow* w = h.window->window();
    EXPECT_EQ(w->title(), "Hearthlark");
    EXPECT_EQ(w->objectName(), "main");
    EXPECT_EQ(w->size(), QSize(1280, 800));
    EXPECT_EQ(w->minimumSize(), QSize(900, 600));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(w->visibility(), QWindow::FullScreen);
    EXPECT_TRUE(h.shown("lobbyView"));
}

namespace {

// A host window's stores, clock and services for a test that starts one itself.
struct HostParts {
    // The options hold raw pointers to the sibling members, so a HostParts must outlive the window
    // built from it and must not be copied: a copy's options would still point into the original.
    HostParts()
    {
        options.localStore = &local;
        options.clock = &clock;
        options.services = &services;
    }
    hl::MemoryKeyValueStore local;
    // A fixed starting time keeps the tests independent of the real clock.
    hl::ManualClock clock{1'800'000'000'000};
    // Accepts every URL and opens nothing.
    hl::host::NativeServices services{[](const QUrl&) { return true; }};
    hl::host::HostWindow::Options options;
};

} // namespace

TEST(HostWindow, TheTablesLoadRightAfterTheFirstFrameAndALoadThatFailsIsShownWithItsReason)
{
    HostParts parts;
    hl::host::HostWindow::Options& options = parts.options;
    // Atomic, because the render thread may set it while the GUI thread reads it.
    std::atomic<bool> framed = false;
    bool framedBeforeLoad = false;
    int loads = 0;
    // Stands in for the real loader: it counts the calls, notes whether a frame had been shown by
    // then, and fails by returning null with a reason in error.
    options.tables = [&](QString& error) -> hl::app::TableModule* {
        ++loads;
        framedBeforeLoad = framed;
        error = QStringLiteral("libhearthlark-tables.so: cannot open shared object file");
        return nullptr;
    };
    hl::host::HostWindow host(options);
    // With Qt's threaded render loop this signal comes from the render thread. The direct
    // connection sets the flag right there; a queued one could arrive after the load and make the
    // order look wrong.
    QObject::connect(host.window(), &QQuickWindow::frameSwapped, &host, [&] { framed = true; }, Qt::DirectConnection);
    ASSERT_TRUE(host.start());
    // The lobby is built without them.
    EXPECT_EQ(loads, 0);
    EXPECT_NE(hl::test::findItem(host.rootItem(), "lobbyView"), nullptr);
    HL_ASSERT_SOON(!host.model()->errorMessage().isEmpty());
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(framedBeforeLoad);
    EXPECT_TRUE(host.model()->errorMessage().contains("cannot open shared object file"))
        << host.model()->errorMessage().toStdString();
    // Without the tables there is no media either.
    EXPECT_EQ(host.model()->media(), nullptr);
    HL_ASSERT_SOON(hl::test::findItem(host.rootItem(), "errorScreen") != nullptr);
    EXPECT_TRUE(hl::test::findItem(host.rootItem(), "errorScreen")->isVisible());
    // A join asks again and is refused the same way, without a game.
    host.model()->join({"ROOM42", "Alex", "ws://127.0.0.1:1"});
    // Checked without waiting: the second load attempt happens inside join() itself.
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(host.model()->inGame());
    EXPECT_EQ(host.model()->game(), nullptr);
}

TEST(HostWindow, TheMediaStartsRightAfterTheFirstFrame)
{
    HostParts parts;
    hl::host::HostWindow::Options& options = parts.options;
    hl::host::HostWindow host(options);
    ASSERT_TRUE(host.start());
    auto* model = host.model();
    // Before the first frame the lobby shows a placeholder where the camera check will go.
    EXPECT_EQ(model->media(), nullptr);
    EXPECT_NE(hl::test::findItem(host.rootItem(), "cameraCheckPending"), nullptr);
    EXPECT_EQ(hl::test::findItem(host.rootItem(), "cameraCheck"), nullptr);

    std::atomic<bool> framed = false;
    bool framedBeforeMedia = false;
    QObject::connect(host.window(), &QQuickWindow::frameSwapped, &host, [&] { framed = true; }, Qt::DirectConnection);
    // Copies the flag at the moment the media changes; looking at it afterwards would not prove
    // which came first.
    QObject::connect(model, &hl::app::AppRootModel::mediaChanged, &host, [&] { framedBeforeMedia = framed; });
    HL_ASSERT_SOON(model->media() != nullptr);
    EXPECT_TRUE(framedBeforeMedia);
    // The camera check follows, and the camera it opened gives a picture or says why not.
    HL_ASSERT_SOON(hl::test::findItem(host.rootItem(), "cameraCheck") != nullptr);
    EXPECT_FALSE(hl::test::findItem(host.rootItem(), "cameraCheckPending")->isVisible());
    const auto& controller = model->media()->controller();
    // Either result passes, since the machine running the test may have no usable camera.
    HL_ASSERT_SOON(controller.video() || !controller.error().isEmpty());
}

TEST(ErrorScreen, ReplacesAViewThatFailsAndReloadRebuildsWithSettingsKept)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("Broken.qml");
    {
        // The inner scope closes the file, and so flushes it, before the harness loads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The unclosed parenthesis is a syntax error, so the view cannot be created at all.
        f.write("import QtQuick\nItem { required property var app; width: nonsense( }\n");
    }
    ViewHarness h({}, QUrl::fromLocalFile(broken));
    EXPECT_TRUE(h.shown("errorScreen"));
    EXPECT_FALSE(h.shown("lobbyView"));
    const QString message = h.prop("errorMessage", "text").toString();
    EXPECT_TRUE(message.contains("Broken.qml")) << message.toStdString();

    // Stored values are JSON, hence the quotes inside the string.
    h.local.write(hl::settings::kPlayerName, "\"Kept\"");
    h.window->windowStore().write("peer", R"({"room":"ROOM","peerId":"p"})");
    // Taken before the click, so the check asks for exactly one more load whatever the count was.
    const int loads = h.window->loadCount();
    h.click("reloadButton");
    HL_ASSERT_SOON(h.window->loadCount() == loads + 1);
    // Still broken, but freshly built; the stores survive.
    EXPECT_TRUE(h.shown("errorScreen"));
    EXPECT_EQ(h.local.read(hl::settings::kPlayerName), QString("\"Kept\""));
    EXPECT_TRUE(h.window->windowStore().read("peer").has_value());
}

TEST(ErrorScreen, AFailureReportedByAViewShowsItsMessageAndReloadReturnsToTheLobby)
{
    ViewHarness h;
    h.type("nameField", "Alex");
    h.click("createButton");
    ASSERT_TRUE(h.window->model()->inGame());
    ASSERT_NE(h.window->model()->game(), nullptr);
    h.window->model()->fail("Invalid URL: wss//nowhere");
    // Gives the view a chance to handle the posted events before the screens are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.shown("errorScreen"));
    EXPECT_FALSE(h.shown("gameScreen"));
    // Nothing runs behind the error: the table and the camera are gone.
    EXPECT_EQ(h.window->model()->game(), nullptr);
    // The media exists while the game runs, so null here means that failing took it down.
    EXPECT_EQ(h.window->model()->media(), nullptr);
    EXPECT_EQ(h.prop("errorMessage", "text").toString(), "Invalid URL: wss//nowhere");
    h.click("reloadButton");
    HL_ASSERT_SOON(h.shown("lobbyView"));
    EXPECT_FALSE(h.window->model()->inGame());
    EXPECT_EQ(h.prop("nameField", "text").toString(), "Alex");
}

TEST(ErrorScreen, AGameThatCannotStartShowsWhy)
{
    ViewHarness h;
    h.window->model()->join({"ROOM42", "Alex", "not an address"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.shown("errorScreen"));
    EXPECT_FALSE(h.prop("errorMessage", "text").toString().isEmpty());
    EXPECT_EQ(h.window->model()->game(), nullptr);
}

namespace {
// Counts open menus below an item, the item included, by walking the whole tree. An item that
// matches both tests counts twice, so callers should only compare the result with zero.
int visiblePopups(QQuickItem* item)
{
    int count = 0;
    if (!item)
        return 0;
    if (item->objectName() == "textFieldMenu" && item->property("visible").toBool())
        ++count;
    // Qt Quick Controls puts a popup's contents in an item of a private class, which can be
    // recognized only by its class name.
    if (QString::fromLatin1(item->metaObject()->className()).contains("PopupItem") && item->isVisible())
        ++count;
    for (QQuickItem* child : item->childItems())
        count += visiblePopups(child);
    return count;
}
} // namespace

TEST(ContextMenu, OnlyTextFieldsOpenAMenu)
{
    ViewHarness h;
    QQuickWindow* w = h.window->window();
    // Clicks just inside the card's corner instead of its middle.
    h.click(h.require("lobbyCard"), Qt::RightButton, QPointF(4, 4));
    EXPECT_EQ(visiblePopups(w->contentItem()), 0);

    h.click(h.require("nameField"), Qt::RightButton);
    HL_ASSERT_SOON(visiblePopups(w->contentItem()) > 0);
}

TEST(CommandLine, GameLinksAndOptions)
{
    const auto cl = hl::host::parseCommandLine(
        {"hearthlark", "--grab", "out.png", "--after", "250", "hearthlark://join?room=abc-d"});
    EXPECT_TRUE(cl.error.isEmpty());
    EXPECT_EQ(cl.grabFile, "out.png");
    EXPECT_EQ(cl.grabAfterMs, 250);
    // The link keeps the room as typed, "abc-d"; parsing does not normalize it.
    EXPECT_EQ(cl.gameLink, QUrl("hearthlark://join?room=abc-d"));

    EXPECT_FALSE(hl::host::gameLinkFrom("https://example.org/no-room").has_value());
    // A bare query is not a link, even though it contains a room.
    EXPECT_FALSE(hl::host::gameLinkFrom("room=ABCD").has_value());
    EXPECT_TRUE(hl::host::gameLinkFrom("https://hearthlark.app/?room=K7QM2X").has_value());
    // A delay that is no number and an option without its value are both errors.
    EXPECT_FALSE(hl::host::parseCommandLine({"hearthlark", "--after", "soon"}).error.isEmpty());
    EXPECT_FALSE(hl::host::parseCommandLine({"hearthlark", "--grab"}).error.isEmpty());
    EXPECT_TRUE(hl::host::parseCommandLine({"hearthlark", "--version"}).version);

    const auto join = hl::host::parseCommandLine(
        {"hearthlark", "--join", "k7qm-2x", "--name", "  Alex  ", "--signal", "ws://127.0.0.1:9", "--loopback"});
    EXPECT_TRUE(join.error.isEmpty()) << join.error.toStdString();
    EXPECT_EQ(join.joinCode, "k7qm-2x");
    // The parser keeps the spaces; trimming is left to joinAsTyped, tested below.
    EXPECT_EQ(join.joinName, "  Alex  ");
    EXPECT_EQ(join.joinSignal, "ws://127.0.0.1:9");
    EXPECT_TRUE(join.loopback);
    // In turn: a code without a name, a blank name, a name without a code, and --join without its
    // value.
    for (const QStringList& bad : {QStringList{"hearthlark", "--join", "ABCD"},
                                   QStringList{"hearthlark", "--join", "ABCD", "--name", "   "},
                                   QStringList{"hearthlark", "--name", "Alex"},
                                   QStringList{"hearthlark", "--join"}})
        EXPECT_FALSE(hl::host::parseCommandLine(bad).error.isEmpty()) << bad.join(' ').toStdString();
}

TEST(CommandLine, JoinAsTypedStoresTheNameNormalizesTheCodeAndOpensTheTable)
{
    ViewHarness h;
    auto* root = h.window->model();
    // "!!" leaves no usable code and "   " no name; both are refused before a game starts.
    EXPECT_FALSE(root->joinAsTyped("!!", "Alex"));
    EXPECT_FALSE(root->joinAsTyped("ABCD", "   "));
    EXPECT_FALSE(root->inGame());
    // The code loses its hyphen and becomes upper case: "k7qm-2x" turns into "K7QM2X".
    ASSERT_TRUE(root->joinAsTyped("k7qm-2x", "  Alex  ", "ws://127.0.0.1:1"));
    EXPECT_EQ(root->room(), "K7QM2X");
    EXPECT_EQ(root->playerName(), "Alex");
    EXPECT_EQ(root->signalUrl(), "ws://127.0.0.1:1");
    // The setting keeps the name as typed, while the model uses the trimmed one.
    EXPECT_EQ(h.local.read(hl::settings::kPlayerName), QString("\"  Alex  \""));
    HL_ASSERT_SOON(h.shown("gameScreen"));
}
