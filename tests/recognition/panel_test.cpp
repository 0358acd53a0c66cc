// The identify panel offscreen, driven through its model's state, over the card fixture service:
// waiting with and without a download, an error, the three confidence badges, the card fetched
// by id or (named by its title) by name, the other matches, the search and the footer.
#include "recognition/fakeworker.h"

#include "cardviewharness.h"

#include "recognition/identifypanelmodel.h"

#include <QColor>
#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::recognition;

namespace {

// Member order matters: the model takes a pointer to the harness's services, so `h` must be
// declared first. Left to itself, destruction would run backwards and end the model while the QML
// item in `h.root` is still bound to it, which is why the destructor steps in.
struct Panel {
    hl::test::CardViewHarness h;
    IdentifyPanelModel model{&h.services};
    quint64 token = 0;

    ~Panel()
    {
        // The view goes before its model.
        delete std::exchange(h.root, nullptr);
        // The window goes after the root item, which was placed under the window's content item.
        // `h.root` is already null by now, so nothing later finds a dangling pointer there.
        h.window.reset();
    }

    // The ASSERT macros return from this method alone, not from the test that called it. Callers
    // therefore wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with a null root.
    void load()
    {
        QQmlComponent component(&h.engine);
        component.setData("import QtQuick\nimport Hearthlark.Recognition\nIdentifyPanel { }\n",
                          QUrl(QStringLiteral("qrc:/identifytest/Panel.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        h.window = std::make_unique<QQuickWindow>();
        h.window->resize(360, 1400);
        // The model is passed as an initial property, so the panel's bindings already find it when
        // they are first evaluated. Setting it after creation would run them once without a model.
        QObject* object = component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}});
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        h.root = qobject_cast<QQuickItem*>(object);
        ASSERT_NE(h.root, nullptr);
        h.root->setParentItem(h.window->contentItem());
        // The panel may grow to 1380 of the window's 1400 pixels, so the sections a test looks for
        // or clicks have room to be laid out inside the window.
        h.root->setProperty("maxHeight", 1380);
        h.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
        // Key events go to the active window, so the Escape test depends on this wait and not just
        // on the window being exposed.
        h.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    }

    // A new identification of Bob's picture, then changes to it.
    IdentifyState& open(bool mine = false)
    {
        // The model is given a bare state under a fresh token: no status, error or result. The
        // returned reference is to `current`, so a caller fills in a field and calls update(),
        // which sends the same token again and so reads as news about the same identification.
        // Changes made through the reference reach the model only with that update().
        IdentifyState state;
        state.token = ++token;
        state.owner = "bob";
        state.ownerName = "Bob";
        state.mine = mine;
        state.point = QPointF(0.5, 0.5);
        current = state;
        model.setState(current);
        return current;
    }
    void update() { model.setState(current); }

    // Colours are compared as QColor values, so the way the QML spells them doesn't matter.
    QColor colour(const QString& name) const { return h.require(name)->property("color").value<QColor>(); }

    IdentifyState current;
};

// Two matches with scores 0.912 and 0.804, and the margin between them, 0.912 - 0.804 = 0.108. The
// margin is set by hand, so a changed score needs a changed margin too.
IdentifyResult twoCandidates()
{
    IdentifyResult r = test::resultNamed("Sol Ring", "1b59533a-3e38-495d-873e-2f89fbd08494", 0.912);
    r.candidates.push_back({CardRef{"73542493-cd0b-4bb7-a5b8-8f889c76e4d6", "Llanowar Elves", std::nullopt, "dom", "168"},
                            0.804, false});
    r.margin = 0.108;
    return r;
}

} // namespace

TEST(IdentifyPanel, WaitingShowsTheStatusWithTheDownloadProgressAndHint)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    EXPECT_FALSE(p.h.root->isVisible()) << "closed without an identification";
    // `failed` selects the red text, `loading` the progress bar and the hint, and `percent` the
    // expected fill of the bar. A status can be failed without being an error of the
    // identification itself: both failing rows stay in the waiting section and offer no search.
    struct Case {
        const char* label;
        std::optional<RecognitionStatus> status;
        QString text;
        bool failed;
        bool loading;
        int percent;
    };
    // A loading text is the status detail, an ellipsis and, when the progress is known, the
    // rounded percentage: 0.426 gives 43%. Idle, ready and no status at all read the same, because
    // the answer is still awaited in each. The reasons of failures are shown as they came, without
    // an ellipsis.
    const Case cases[] = {
        {"no status yet", std::nullopt, "Identifying\u2026", false, false, 0},
        {"idle", RecognitionStatus::idle(), "Identifying\u2026", false, false, 0},
        {"ready", RecognitionStatus::ready("cpu", "demo-1", 27, true), "Identifying\u2026", false, false, 0},
        {"downloading", RecognitionStatus::loading(0.426, "Downloading card index (3.1 of 7.4 MB)"),
         "Downloading card index (3.1 of 7.4 MB)\u2026 43%", false, true, 43},
        {"progress unknown", RecognitionStatus::loading(std::nullopt, "Starting the models"),
         "Starting the models\u2026", false, true, 0},
        {"unavailable", RecognitionStatus::unavailable("The server has no card recognition models."),
         "The server has no card recognition models.", true, false, 0},
        {"error", RecognitionStatus::error("recognition worker crashed"), "recognition worker crashed", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case opens a new identification on the same panel, so nothing from the previous row
        // may linger, such as a progress bar after the loading rows.
        p.open().status = c.status;
        p.update();
        EXPECT_TRUE(p.h.shown("identifyPanel"));
        EXPECT_EQ(p.h.text("identifyHeading"), "On Bob's camera");
        EXPECT_TRUE(p.h.shown("identifyWaiting"));
        EXPECT_EQ(p.h.text("identifyWaitingText"), c.text);
        EXPECT_EQ(p.colour("identifyWaitingText"), c.failed ? QColor("#e5484d") : QColor("#9aa0ab"));
        EXPECT_EQ(p.h.shown("identifyProgress"), c.loading);
        EXPECT_EQ(p.h.shown("identifyHint"), c.loading);
        if (c.loading) {
            EXPECT_EQ(p.h.text("identifyHint"), "This only happens the first time.");
            // Widths come from the layout, which can lag behind the state, so the panel settles
            // before they are measured.
            p.h.settle();
            const double width = p.h.require("identifyProgress")->width();
            // The fill follows the rounded percentage, not the raw progress. On a bar 200 pixels
            // wide 43% is 86 pixels, while 0.426 would give 85.2 and miss the tolerance of 0.5.
            // With unknown progress the expected width is 0.
            EXPECT_NEAR(p.h.require("identifyProgressFill")->width(), width * c.percent / 100, 0.5);
        }
        EXPECT_FALSE(p.h.shown("identifyCard"));
        EXPECT_FALSE(p.h.shown("identifySearchPlace")) << "no search before a result or an error";
        EXPECT_FALSE(p.h.shown("identifyFooter"));
    }
    // `mine` changes the heading from the owner's name to "your".
    p.open(true);
    EXPECT_EQ(p.h.text("identifyHeading"), "On your camera");
}

TEST(IdentifyPanel, AnErrorOffersTheSearchByName)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    // This is the error of the identification, not of the worker's status: it replaces the waiting
    // section and brings up the search field.
    p.open().error = "No answer from that player's app.";
    p.update();
    EXPECT_TRUE(p.h.shown("identifyError"));
    EXPECT_EQ(p.h.text("identifyError"), "No answer from that player's app.");
    EXPECT_EQ(p.colour("identifyError"), QColor("#e5484d"));
    EXPECT_FALSE(p.h.shown("identifyWaiting"));
    EXPECT_FALSE(p.h.shown("identifyCard"));
    ASSERT_TRUE(p.h.shown("cardSearchField"));
    EXPECT_EQ(p.h.require("cardSearchField")->property("placeholderText").toString(), "Search for the card by name\u2026");

    // Naming the card by hand makes it the pick.
    p.model.pickName("Sol Ring");
    // The name is looked up through the card service, so the pick arrives later and has to be
    // waited for. It brings up the card and its badge although this identification has no result.
    ASSERT_TRUE(p.h.runUntil([&] { return p.model.picked(); }));
    EXPECT_TRUE(p.h.shown("identifyCard"));
    EXPECT_EQ(p.h.text("identifyBadgeText"), "Picked by you");
    EXPECT_EQ(p.h.require("cardSearchField")->property("placeholderText").toString(),
              "Not it? Search for the right card\u2026");
}

TEST(IdentifyPanel, ResultsShowTheirBadgeTheCardTheOtherMatchesAndTheFooter)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    // `confident` gives the green badge. Without it the badge is amber, and `approximate` decides
    // between the two wordings. The finder changes just the footer: the first and last rows share
    // a badge and differ in how the outline was found.
    struct Case {
        const char* label;
        bool confident;
        bool approximate;
        Finder finder;
        QString badge;
        bool sure;
        QString footer;
    };
    const Case cases[] = {
        {"confident", true, false, Finder::Detector, "Confident match", true, "cpu \u00b7 45 ms \u00b7 card detector \u00b7 models demo-1"},
        {"fallback outline", false, true, Finder::Fallback, "Couldn't outline the card: best guess", false,
         "cpu \u00b7 45 ms \u00b7 guessed outline \u00b7 models demo-1"},
        {"close scores", false, false, Finder::Classical, "Not sure: check the alternatives", false,
         "cpu \u00b7 45 ms \u00b7 edge finder \u00b7 models demo-1"},
        {"drawn outline", true, false, Finder::Given, "Confident match", true,
         "cpu \u00b7 45 ms \u00b7 outline you drew \u00b7 models demo-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IdentifyResult r = twoCandidates();
        r.confident = c.confident;
        r.approximate = c.approximate;
        r.finder = c.finder;
        // The backend, the time and the model version in the footer come from the result that
        // resultNamed() builds, since neither twoCandidates() nor this loop sets them.
        p.open().result = r;
        p.update();
        EXPECT_FALSE(p.h.shown("identifyWaiting"));
        EXPECT_EQ(p.h.text("identifyBadgeText"), c.badge);
        EXPECT_EQ(p.colour("identifyBadgeText"), c.sure ? QColor("#46a758") : QColor("#f0a33a"));
        EXPECT_EQ(p.h.text("identifyFooter"), c.footer);
        EXPECT_TRUE(p.h.shown("identifyCandidates"));
    }

    // The first candidate is selected and fetched by its id; the button shows it to the table.
    ASSERT_TRUE(p.h.runUntil([&] { return p.model.canShow(); }));
    EXPECT_EQ(p.model.card().value("name").toString(), "Sol Ring");
    EXPECT_FALSE(p.h.requestsTo("/cards/1b59533a-3e38-495d-873e-2f89fbd08494").isEmpty());
    const QVariantList list = p.model.candidates();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("name").toString(), "Sol Ring");
    // The detail is the set code in capitals and the score as a whole percentage: "dom" and 0.804
    // give "DOM · 80". The collector number, 168 for that card, is not part of it.
    EXPECT_EQ(list[0].toMap().value("detail").toString(), "CMR \u00b7 91");
    EXPECT_TRUE(list[0].toMap().value("selected").toBool());
    EXPECT_EQ(list[1].toMap().value("detail").toString(), "DOM \u00b7 80");
    // The spy has to exist before the click, or the signal would pass unseen. Its argument is the
    // card as a JSON object, from which the name is read back.
    QSignalSpy shared(&p.model, &IdentifyPanelModel::share);
    p.h.click("identifyShowToTable");
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0][0].toJsonObject().value("name").toString(), "Sol Ring");

    // Another match: selected and fetched; a pick drops the outline of the selection.
    p.h.click("identifyCandidate1");
    ASSERT_TRUE(p.h.runUntil([&] { return p.model.card().value("name").toString() == "Llanowar Elves"; }));
    EXPECT_TRUE(p.model.candidates()[1].toMap().value("selected").toBool());
    p.model.pickName("Arcane Signet");
    ASSERT_TRUE(p.h.runUntil([&] { return p.model.picked(); }));
    EXPECT_EQ(p.model.card().value("name").toString(), "Arcane Signet");
    // After a pick by name the card shown is none of the candidates, so the one clicked before
    // must no longer be marked.
    EXPECT_FALSE(p.model.candidates()[1].toMap().value("selected").toBool());
    p.model.pickName("No Such Card At All");
    ASSERT_TRUE(p.h.runUntil([&] { return !p.model.searchError().isEmpty(); }));
    EXPECT_TRUE(p.h.shown("identifySearchError"));
    EXPECT_EQ(p.model.card().value("name").toString(), "Arcane Signet") << "a failed search keeps the pick";

    // A new identification starts over at the first candidate with no pick and no search error.
    p.open().result = twoCandidates();
    p.update();
    EXPECT_FALSE(p.model.picked());
    EXPECT_EQ(p.model.searchError(), "");
    EXPECT_EQ(p.model.selected(), 0);
}

TEST(IdentifyPanel, OneCandidateShowsNoOtherMatchesAndACardNamedByItsTitleIsFetchedByName)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    // The empty id is the point here: the card is known by its title alone, so the lookup has to
    // use the name.
    IdentifyResult r = test::resultNamed("Command Tower", "");
    r.candidates[0].read = true;
    p.open(true).result = r;
    p.update();
    EXPECT_FALSE(p.h.shown("identifyCandidates"));
    ASSERT_TRUE(p.h.runUntil([&] { return p.model.canShow(); }));
    EXPECT_EQ(p.model.card().value("name").toString(), "Command Tower");
    EXPECT_FALSE(p.h.requestsTo("/cards/named").isEmpty());
    // requestsTo() matches the whole path, since the request to /cards/named just found is not
    // counted here. A lookup with the empty id would have gone to exactly this path.
    EXPECT_TRUE(p.h.requestsTo("/cards/").isEmpty()) << "no lookup by an empty id";
    EXPECT_TRUE(p.h.shown("identifyCardView"));
}

TEST(IdentifyPanel, CloseAndEscapeAskToClose)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    p.open();
    QSignalSpy closing(&p.model, &IdentifyPanelModel::closeRequested);
    p.h.click("identifyClose");
    EXPECT_EQ(closing.size(), 1);
    // The click just emitted a request and left the panel open, which is why Escape can ask a
    // second time. Closing is up to whoever handles the signal, here the setState(nullopt) below.
    p.h.key(Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 2);
    p.model.setState(std::nullopt);
    EXPECT_FALSE(p.h.root->isVisible());
    p.h.key(Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 2) << "a closed panel takes no key";
}

TEST(IdentifyPanel, TrackingCorrectionsShowWhatTrackingSeesAndSendTheChosenEdit)
{
    Panel p;
    ASSERT_NO_FATAL_FAILURE(p.load());
    p.open().result = twoCandidates();
    p.update();
    EXPECT_FALSE(p.h.shown("identifyTracking")) << "no section without the owner's tracked board";

    // The outline spans 0.4 to 0.6 across and 0.4 to 0.7 down, so the identified point (0.5, 0.5)
    // lies inside it. A quad that missed the point would not stand for the identified card.
    const QJsonArray quad{QJsonArray{0.4, 0.4}, QJsonArray{0.6, 0.4}, QJsonArray{0.6, 0.7}, QJsonArray{0.4, 0.7}};
    p.model.setTrackedBoard(QJsonObject{
        {"cards", QJsonArray{QJsonObject{{"name", "Llanowar Elves"}, {"track", 7}, {"tapped", true}, {"quad", quad}}}}});
    ASSERT_TRUE(p.h.runUntil([&] { return p.h.shown("identifyTracking"); }));
    EXPECT_EQ(p.model.trackingLine(), "Tracked as <b>Llanowar Elves</b> \u00b7 tapped");
    QStringList texts;
    for (const QVariant& offer : p.model.trackingOffers())
        texts << offer.toMap().value("text").toString();
    // Tracking says Llanowar Elves while the selected match is Sol Ring, hence the offer to
    // rename. The order matters too: applyTracking() takes an index into this list.
    EXPECT_EQ(texts, (QStringList{"Call it Sol Ring", "Stop tracking"}));

    QSignalSpy sent(&p.model, &IdentifyPanelModel::trackingRequested);
    p.model.applyTracking(0);
    ASSERT_EQ(sent.size(), 1);
    // The signal carries the owner, the edit as JSON, a line to show and whether the panel should
    // close. The edit is parsed back with trackingEditFromJson(), the check that edits from peers
    // go through.
    EXPECT_EQ(sent[0][0].toString(), "bob");
    const auto edit = trackingEditFromJson(sent[0][1].toJsonObject());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->kind, TrackingEdit::Kind::Name);
    EXPECT_EQ(edit->card.name, "Sol Ring");
    EXPECT_EQ(sent[0][2].toString(), "Tracking will call it Sol Ring");
    EXPECT_FALSE(sent[0][3].toBool());
    // Sending the rename did not change the offers, as the tracked board is still the old one, so
    // "Stop tracking" keeps index 1.
    p.model.applyTracking(1);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1][3].toBool()) << "stopping tracking closes the panel";

    p.model.select(1); // the target is now the tracked card's own name: nothing to call it
    texts.clear();
    for (const QVariant& offer : p.model.trackingOffers())
        texts << offer.toMap().value("text").toString();
    EXPECT_EQ(texts, QStringList{"Stop tracking"});
}
