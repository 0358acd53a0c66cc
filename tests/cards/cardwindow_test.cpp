// The CardWindow over the fixture card service: opened by id or by name, the lookup's error, a
// newer open winning over an older answer, and the ways it closes.
#include "cards/cardwindowmodel.h"
#include "cardviewharness.h"

#include <QAccessible>

using hl::cards::CardWindowModel;
using hl::test::CardViewHarness;

namespace {

// A required property must have its value when the root is created, so the model goes in with the
// load and can't be set afterwards.
const QByteArray kCardWindow = R"(
  required property CardWindowModel windowModel
  CardWindow { model: root.windowModel }
)";

// The fixture service, the window model over it, and the CardWindow loaded with it.
struct CardWindowTest {
    // Loading happens in the constructor's body, when both members exist: the scene needs the
    // model, and the model needs the harness's services. The scene gets a pointer only; the model
    // stays a member of this struct.
    CardWindowTest() { h.load(kCardWindow, 700, 900, {{QStringLiteral("windowModel"), QVariant::fromValue(&model)}}); }
    // The view goes before the model it binds to.
    ~CardWindowTest()
    {
        // Members are destroyed in reverse order, so by itself the model would go first and the
        // scene, held by h, later. Deleting the root here turns that round, and the null keeps h
        // from using the deleted object.
        delete h.root;
        h.root = nullptr;
    }

    [[nodiscard]] bool shown() const { return h.shown(QStringLiteral("cardWindow")); }
    [[nodiscard]] QString id(const QString& name) const { return h.fixtures.card(name).value("id").toString(); }
    // Loading ends with a card or with an error, so callers still have to check which of the two
    // it was.
    bool settled() { return h.runUntil([this] { return !model.loading(); }); }

    // Must stay above model, which is initialised from its services.
    CardViewHarness h;
    CardWindowModel model{h.services};
};

} // namespace

TEST(CardWindow, OpensByIdWithTheLargeCardView)
{
    CardWindowTest t;
    EXPECT_FALSE(t.model.isOpen());
    EXPECT_FALSE(t.shown());

    t.model.open(t.id("Sol Ring"), "Sol Ring");
    EXPECT_TRUE(t.model.isOpen());
    EXPECT_TRUE(t.model.loading());
    // The model is open at once, but the popup appears through the event loop.
    ASSERT_TRUE(t.h.waitFor([&] { return t.shown(); }));
    // No card has arrived yet, so the title can only come from the name given to open().
    EXPECT_EQ(t.h.text("cardWindowTitle"), "Sol Ring");
    EXPECT_TRUE(t.h.shown("cardWindowLoading"));
    EXPECT_EQ(t.h.text("cardWindowLoading"), "Loading Sol Ring…");
    EXPECT_FALSE(t.h.shown("cardWindowView"));

    ASSERT_TRUE(t.settled());
    EXPECT_FALSE(t.h.shown("cardWindowLoading"));
    EXPECT_FALSE(t.h.shown("cardWindowError"));
    ASSERT_TRUE(t.h.shown("cardWindowView"));
    EXPECT_EQ(t.h.text("cardName"), "Sol Ring");
    EXPECT_EQ(t.h.require("cardPicture")->property("source").toString(), t.h.fixtures.base() + "/images/large/sol-ring.png");
    EXPECT_EQ(t.h.requestsTo("/cards/" + t.id("Sol Ring")).size(), 1);
    // Given an id, the window asks for the card by id, once; the name serves as the title and
    // starts no lookup.
    EXPECT_TRUE(t.h.requestsTo("/cards/named").isEmpty());

    // 380 px wide, centred, over a backdrop covering the window, and named after the card.
    QQuickItem* popup = t.h.require("cardWindow")->parentItem();
    EXPECT_EQ(popup->width(), 380);
    // In a window 700 wide the middle is at 350: the popup's 380 leaves 160 on either side.
    EXPECT_NEAR(popup->mapToScene(QPointF(popup->width() / 2, 0)).x(), 350, 1);
    QQuickItem* backdrop = t.h.require("cardWindowBackdrop");
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(backdrop->size(), QSizeF(700, 900));
    // Accessibility is switched on by hand, since a test run has no screen reader to do it.
    QAccessible::setActive(true);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(t.h.require("cardWindow"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Sol Ring");

    // With HEARTHLARK_GRAB_DIR set, the window is saved there to be looked at.
    const QString grabs = qEnvironmentVariable("HEARTHLARK_GRAB_DIR");
    if (!grabs.isEmpty()) {
        ASSERT_TRUE(t.h.waitFor([&] { return t.h.require("cardPicture")->property("status").toInt() != 1; }));
        QTest::qWait(50);
        EXPECT_TRUE(t.h.window->grabWindow().save(grabs + "/card-window.png"));
    }
}

TEST(CardWindow, OpensByNameWhenThereIsNoId)
{
    const struct {
        const char* id;
        const char* name;
        const char* title;
        const char* path;
    } cases[] = {
        {"", "Lightning Bolt", "Lightning Bolt", "/cards/named"},
        {"", "  Fire // Ice ", "Fire // Ice", "/cards/named"},
        // By id alone the title comes with the card.
        {"sol", "", "Sol Ring", "/cards/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardWindowTest t;
        // The id is known only to the fixture, so the table holds the marker "sol", which is
        // exchanged for it here. The other rows open with an empty id.
        const QString id = QString::fromUtf8(c.id) == "sol" ? t.id("Sol Ring") : QString();
        t.model.open(id, QString::fromUtf8(c.name));
        ASSERT_TRUE(t.settled());
        ASSERT_TRUE(t.model.loaded()) << t.model.errorText().toStdString();
        // Titles are trimmed: "  Fire // Ice " gives "Fire // Ice".
        EXPECT_EQ(t.model.title(), c.title);
        EXPECT_EQ(t.h.text("cardWindowTitle"), c.title);
        EXPECT_EQ(t.h.text("cardName"), c.title);
        // A lookup by id has the id at the end of its path, while a lookup by name is counted
        // under the path in the table as it stands.
        EXPECT_EQ(t.h.requestsTo(QString::fromUtf8(c.path) + (id.isEmpty() ? QString() : id)).size(), 1);
    }
}

TEST(CardWindow, ShowsTheLookupsError)
{
    CardWindowTest t;
    t.model.open({}, "Nope Card");
    ASSERT_TRUE(t.settled());
    EXPECT_TRUE(t.model.isOpen());
    EXPECT_EQ(t.model.errorText(), "No cards found matching “Nope Card”");
    EXPECT_TRUE(t.h.shown("cardWindowError"));
    EXPECT_EQ(t.h.text("cardWindowError"), "No cards found matching “Nope Card”");
    EXPECT_FALSE(t.h.shown("cardWindowView"));
    EXPECT_FALSE(t.h.shown("cardWindowLoading"));

    // The wildcard takes in lookups by id, so this error comes from a failing server and not from
    // a name without a match.
    t.h.fixtures.server().route("/cards/*", hl::test::CardFixtureServer::error(500, "Something broke on our end."));
    t.model.open("0000-missing", "Sol Ring");
    EXPECT_EQ(t.model.errorText(), "") << "a new open clears the old error";
    ASSERT_TRUE(t.settled());
    EXPECT_EQ(t.h.text("cardWindowError"), "Something broke on our end.");
    EXPECT_EQ(t.h.text("cardWindowTitle"), "Sol Ring");
}

TEST(CardWindow, ANewerOpenWinsOverAnOlderAnswer)
{
    CardWindowTest t;
    QStringList shownCards;
    // Records each result as it is reported. The end state alone would not show that Island had
    // been in the window for a moment.
    QObject::connect(&t.model, &CardWindowModel::resultChanged, [&] {
        if (t.model.loaded())
            shownCards.append(t.model.card().value("name").toString());
    });
    t.h.fixtures.server().hold();
    t.model.open({}, "Island");
    // Island's request has to be waiting at the server before Forest is opened; otherwise there is
    // no older answer to lose.
    ASSERT_TRUE(t.h.runUntil([&] { return t.h.fixtures.server().heldCount() == 1; }));
    t.model.open({}, "Forest");
    EXPECT_EQ(t.h.text("cardWindowLoading"), "Loading Forest…");
    t.h.fixtures.server().release();
    // Asks for both requests as well as the end of loading, so that the wait can't end before
    // Forest has been asked for.
    ASSERT_TRUE(t.h.runUntil([&] { return t.h.requestsTo("/cards/named").size() == 2 && !t.model.loading(); }));
    ASSERT_TRUE(t.model.loaded());
    EXPECT_EQ(t.model.card().value("name").toString(), "Forest");
    EXPECT_EQ(t.h.text("cardName"), "Forest");
    EXPECT_EQ(t.h.text("cardWindowTitle"), "Forest");
    EXPECT_EQ(shownCards, QStringList{"Forest"}) << "the older answer was never shown";
}

TEST(CardWindow, EscapeTheBackdropAndTheCloseButtonClose)
{
    CardWindowTest t;
    // Every way of closing starts from an open window with its card loaded, so there is a title
    // and a result to clear.
    const auto openSolRing = [&] {
        t.model.open(t.id("Sol Ring"), "Sol Ring");
        EXPECT_TRUE(t.settled());
        EXPECT_TRUE(t.h.waitFor([&] { return t.shown(); }));
    };
    // The click at (20, 20) misses the popup, whose left edge is at 160 in a window 700 wide.
    const std::function<void()> ways[] = {
        [&] { t.h.key(Qt::Key_Escape); },
        [&] { t.h.clickAt(QPoint(20, 20)); }, // the backdrop
        [&] { t.h.click("cardWindowClose"); },
        [&] { t.model.close(); },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        openSolRing();
        ways[i]();
        // The popup may take a moment to disappear, so only its visibility is waited for; the
        // model must be cleared by then.
        EXPECT_TRUE(t.h.waitFor([&] { return !t.shown(); }));
        EXPECT_FALSE(t.model.isOpen());
        EXPECT_FALSE(t.model.loaded());
        EXPECT_EQ(t.model.title(), "");
    }

    // Closed while loading: the late answer neither reopens nor fills the window.
    t.h.fixtures.server().hold();
    t.model.open({}, "Island");
    ASSERT_TRUE(t.h.runUntil([&] { return t.h.fixtures.server().heldCount() == 1; }));
    t.model.close();
    t.h.fixtures.server().release();
    ASSERT_TRUE(t.h.runUntil([&] { return !t.h.fixtures.server().requests().isEmpty() && t.h.fixtures.server().heldCount() == 0; }));
    // The right outcome is that nothing happens, which gives no condition to wait for. A short
    // wait in real time lets the late answer arrive first.
    QTest::qWait(50);
    EXPECT_FALSE(t.model.isOpen());
    EXPECT_FALSE(t.model.loaded());
    EXPECT_FALSE(t.model.loading());
    EXPECT_FALSE(t.shown());
}
