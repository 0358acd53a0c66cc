// The dark theme reaches the controls the views leave to the style (tool tips, menus, selector
// lists, check boxes, sliders): the real window over a desk camera made of the drawn test pattern
// with picture controls. Each state is grabbed; with HEARTHLARK_GRAB_DIR set the grabs are saved
// there (the pictures in docs/ come from a run under Xvfb).
#include "viewharness.h"

#include "net/nettestsupport.h"

#include "support/soon.h"
#include "video/fakecamera.h"

#include "app/approotmodel.h"
#include "app/gamescreenmodel.h"
#include "game/gamestate.h"
#include "ui/theme.h"
#include "video/mediasession.h"
#include "video/qtmediabackend.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <map>
#include <string>

using hl::test::ViewHarness;

namespace {

// Qt Multimedia's drawn test pattern standing in for a desk camera that offers picture controls.
class DeskCameraBackend final : public hl::video::MediaBackend {
public:
    DeskCameraBackend()
    {
        m_camera->offered = hl::video::CameraControls::Capabilities{
            {{"brightness", {-64, 64, 1}}, {"contrast", {0, 100, 1}}, {"saturation", {0, 100, 1}}},
            {"manual", "continuous"},
            {"manual", "continuous"}};
        m_camera->now.values = {{"brightness", 0}, {"contrast", 50}, {"saturation", 60}};
        m_camera->now.exposureMode = "continuous";
        m_camera->now.whiteBalanceMode = "continuous";
    }

    [[nodiscard]] hl::video::DeviceLists devices() const override
    {
        return {{{"desk", "Desk camera"}}, {{"desk-mic", "Desk microphone"}}};
    }
    void setDevicesChangedHandler(std::function<void()>) override { }
    void openCamera(const CameraRequest&, VideoDone done) override
    {
        m_real.openTestPattern({1280, 720}, [done, camera = m_camera](hl::video::VideoOpenResult result) {
            if (result.track)
                result.controls = camera;
            done(std::move(result));
        });
    }
    void openTestPattern(QSize size, VideoDone done) override { m_real.openTestPattern(size, std::move(done)); }
    void openVideo(const QUrl& url, VideoDone done) override { m_real.openVideo(url, std::move(done)); }
    void openMicrophone(const std::optional<QString>&, AudioDone done) override { done({}); }

private:
    hl::video::QtMediaBackend m_real;
    std::shared_ptr<hl::video::test::FakeCamera> m_camera = std::make_shared<hl::video::test::FakeCamera>();
};

// The colour most pixels of the area have, as "#rrggbb".
std::string dominantColor(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? std::string() : QColor(most->first).name().toStdString();
}

// The visible popups (tool tips, menus, selector lists) under the item.
void collectPopups(QQuickItem* item, QList<QQuickItem*>& found)
{
    if (QString::fromLatin1(item->metaObject()->className()).contains("PopupItem") && item->isVisible())
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collectPopups(child, found);
}

QRect sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

std::string themeColor(const char* name)
{
    return hl::ui::Theme().property(name).value<QColor>().name().toStdString();
}

// The colour of a popup's own background, which the views' content may cover.
std::string popupBackground(QQuickItem* popupItem)
{
    QObject* popup = popupItem ? popupItem->parent() : nullptr;
    auto* background = popup ? qvariant_cast<QQuickItem*>(popup->property("background")) : nullptr;
    return background ? background->property("color").value<QColor>().name().toStdString() : std::string();
}

class ThemeLook : public ::testing::Test {
protected:
    ThemeLook() : h({}, {}, [] { return std::make_unique<DeskCameraBackend>(); })
    {
        h.window->window()->resize(1280, 800);
    }

    QQuickItem* popup()
    {
        QList<QQuickItem*> found;
        collectPopups(h.window->window()->contentItem(), found);
        return found.size() == 1 ? found.first() : nullptr;
    }

    QImage grab() { return h.window->window()->grabWindow(); }

    // The one open popup is drawn on the theme colour, and grabbed with what it opened from.
    void checkPopup(const char* color, const QString& grabName, QQuickItem* openedFrom)
    {
        QQuickItem* open = popup();
        ASSERT_NE(open, nullptr);
        const QRect area = sceneRect(open);
        const QImage image = grab();
        EXPECT_EQ(dominantColor(image, area.adjusted(2, 2, -2, -2)), themeColor(color));
        EXPECT_EQ(popupBackground(open), themeColor(color));
        save(image, grabName, {area, sceneRect(openedFrom)});
    }

    // Saves the part of the grab around the items, with a margin, when grabs are asked for.
    void save(const QImage& image, const QString& name, const QList<QRect>& parts = {})
    {
        const QString dir = qEnvironmentVariable("HEARTHLARK_GRAB_DIR");
        if (dir.isEmpty())
            return;
        QRect area;
        for (const QRect& part : parts)
            area = area.united(part);
        const QImage picture = parts.isEmpty() ? image : image.copy(area.adjusted(-24, -24, 24, 24).intersected(image.rect()));
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // The camera check is there once the media started, and its picture once frames came and the
    // batcher (on the harness's manual clock) put them on the screen.
    void waitForTheCamera()
    {
        HL_ASSERT_SOON(h.shown("resolutionBadge"));
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(40);
            h.clock.advance(50);
        }
    }

    ViewHarness h;
};

} // namespace

TEST_F(ThemeLook, LobbyWithAdvancedOpen)
{
    waitForTheCamera();
    h.click("advancedToggle");
    ASSERT_TRUE(h.shown("signalField"));
    // The samples block counts in the background; grab once its row is there.
    HL_ASSERT_SOON(h.shown("samplesRow"));
    const QImage image = grab();
    // With the section open the card fills most of the window: the background shows above it.
    const QRect card = sceneRect(h.require("lobbyCard"));
    EXPECT_EQ(dominantColor(image, QRect(0, 0, image.width(), card.top())), themeColor("bg"));
    EXPECT_EQ(dominantColor(image, card.adjusted(4, 4, -4, -4)), themeColor("surface1"));
    save(image, "lobby");
}

TEST_F(ThemeLook, ToolTip)
{
    waitForTheCamera();
    QQuickItem* button = h.require("rotateButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseMove(h.window->window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    HL_ASSERT_SOON(popup() != nullptr);
    checkPopup("surface3", "tooltip", button);
}

TEST_F(ThemeLook, EditMenuOfATextField)
{
    waitForTheCamera();
    h.type("nameField", "Alex");
    h.click(h.require("nameField"), Qt::RightButton, QPointF(40, 20));
    HL_ASSERT_SOON(popup() != nullptr);
    checkPopup("surface2", "text-field-menu", h.require("nameField"));
}

TEST_F(ThemeLook, OpenSelector)
{
    waitForTheCamera();
    QQuickItem* box = qvariant_cast<QQuickItem*>(h.prop("cameraSelector", "box"));
    ASSERT_NE(box, nullptr);
    h.click(box);
    HL_ASSERT_SOON(popup() != nullptr);
    HL_ASSERT_SOON(popup()->height() > 60); // the list has grown to its entries
    QTest::qWait(300);                       // and ended its opening transition
    checkPopup("surface2", "selector", box);
}

TEST_F(ThemeLook, PictureSection)
{
    h.window->window()->resize(1280, 1100); // room for the open section under the picture
    waitForTheCamera();
    HL_ASSERT_SOON(h.shown("pictureToggle"));
    h.click("pictureToggle");
    HL_ASSERT_SOON(h.shown("slider-contrast"));
    ASSERT_TRUE(h.shown("manualExposureBox"));
    QQuickItem* check = qvariant_cast<QQuickItem*>(h.prop("manualExposureBox", "indicator"));
    ASSERT_NE(check, nullptr);
    QQuickItem* slider = nullptr;
    for (QQuickItem* child : h.require("slider-contrast")->childItems())
        if (child->property("handle").isValid())
            slider = child;
    ASSERT_NE(slider, nullptr);
    QQuickItem* handle = qvariant_cast<QQuickItem*>(slider->property("handle"));
    ASSERT_NE(handle, nullptr);

    const QImage image = grab();
    EXPECT_EQ(dominantColor(image, sceneRect(check).adjusted(3, 3, -3, -3)), themeColor("surface1"));
    const QRect knob = sceneRect(handle);
    EXPECT_EQ(dominantColor(image, knob.adjusted(knob.width() / 4, knob.height() / 4, -knob.width() / 4, -knob.height() / 4)),
              themeColor("surface2"));
    save(image, "picture-section", {sceneRect(h.require("pictureSection"))});
}

TEST_F(ThemeLook, TableMenuAndDiceTray)
{
    waitForTheCamera();
    h.window->model()->join({"ROOM42", "Alex", "ws://127.0.0.1:1"});
    HL_ASSERT_SOON(h.shown("tableMenuButton"));
    h.click("tableMenuButton");
    HL_ASSERT_SOON(h.shown("menuRandomFirst"));
    checkPopup("surface2", "table-menu", h.require("tableMenuButton"));
    h.key(Qt::Key_Escape);
    HL_ASSERT_SOON(!h.shown("menuRandomFirst"));
    h.click("diceTrayButton");
    HL_ASSERT_SOON(h.shown("die6"));
    checkPopup("surface2", "dice-tray", h.require("diceTrayButton"));
}

// Counters of several kinds and virtual cards (one tapped, with copies) on the own camera
// picture, with a counter's editor open.
TEST_F(ThemeLook, CountersAndVirtualCardsOnThePicture)
{
    waitForTheCamera();
    hl::test::TestServer server;
    ASSERT_TRUE(server.start());
    h.window->model()->join({"ROOM42", "Alex", server.url()});
    hl::app::GameScreenModel* screen = nullptr;
    HL_ASSERT_SOON((screen = h.window->model()->game()) != nullptr && screen->ready());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->state() && screen->state()->seated(screen->ownId()) != nullptr; }, 15000));
    QQuickItem* tile = h.require("playerTile-" + screen->ownId());
    HL_ASSERT_SOON(ViewHarness::findIn(tile, "counterLayer") && ViewHarness::findIn(tile, "counterLayer")->isVisible());

    screen->addToBoard({{"id", "c1"}, {"name", "Llanowar Elves"}});
    screen->addToBoard({{"id", "c2"}, {"name", "Goblin Token"}});
    HL_ASSERT_SOON(screen->state()->virtualCards.size() == 2);
    QString goblin;
    for (const QJsonValue& card : screen->state()->virtualCards)
        if (card.toObject().value("name").toString() == "Goblin Token")
            goblin = card.toObject().value("id").toString();
    QObject* cards = ViewHarness::findIn(tile, "virtualCardLayer")->property("cards").value<QObject*>();
    ASSERT_NE(cards, nullptr);
    QMetaObject::invokeMethod(cards, "activate", Q_ARG(QString, goblin), Q_ARG(int, 0)); // tap
    QMetaObject::invokeMethod(cards, "activate", Q_ARG(QString, goblin), Q_ARG(int, 1)); // a copy

    QObject* counters = ViewHarness::findIn(tile, "counterLayer")->property("counters").value<QObject*>();
    ASSERT_NE(counters, nullptr);
    struct Placed {
        QPointF at;
        int kind; // in menu order
        int value;
        QString label;
        const char* color;
    };
    const Placed placed[] = {
        {{0.3, 0.7}, 0, 3, "", "#2f9e44"},         {{0.15, 0.35}, 1, 1, "", "#c92a2a"},
        {{0.45, 0.35}, 4, 1, "", "#e0a800"},       {{0.75, 0.35}, 9, 2, "Plant 0/1", "#f1f3f5"},
        {{0.6, 0.35}, 2, 4, "Jace", "#5f3dc4"},
    };
    QStringList ids;
    for (const Placed& p : placed) {
        QString id;
        QMetaObject::invokeMethod(counters, "place", Q_RETURN_ARG(QString, id), Q_ARG(QPointF, p.at));
        QMetaObject::invokeMethod(counters, "setKind", Q_ARG(QString, id), Q_ARG(int, p.kind));
        QMetaObject::invokeMethod(counters, "adjust", Q_ARG(QString, id), Q_ARG(int, p.value - 1));
        QMetaObject::invokeMethod(counters, "setLabel", Q_ARG(QString, id), Q_ARG(QString, p.label));
        ids.append(id);
    }
    // The last one placed is selected: its editor is open beside it.
    HL_ASSERT_SOON(h.shown("counterEditorValue"));
    EXPECT_EQ(h.require("counterEditorValue")->property("text").toString(), "4");
    HL_ASSERT_SOON(ViewHarness::findIn(tile, "virtualCard-" + goblin)->rotation() == 90);
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(40);
        h.clock.advance(50);
    }

    const QImage image = grab();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        QQuickItem* pill = ViewHarness::findIn(ViewHarness::findIn(tile, "counterChip-" + ids[i]), "counterPill");
        ASSERT_NE(pill, nullptr);
        // The pill's own colour inside its white border, beside the value.
        const QRect area = sceneRect(pill);
        EXPECT_EQ(dominantColor(image, QRect(area.left() + 4, area.center().y() - 4, 3, 8)), placed[i].color) << i;
    }
    save(image, "counters", {sceneRect(tile)});
}
