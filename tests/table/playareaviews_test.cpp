// The own tile's play areas: the areas layer and the editing bar offscreen over the real store and
// media controller, and their look over a picture on a real display server.
#include "playareatestsupport.h"
#include "tableviewharness.h"

#include <QDir>
#include <QSGRendererInterface>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace hl;
using hl::table::PlayArea;
using hl::table::PlayAreas;
using hl::test::findItem;
using hl::test::OwnPicture;
using hl::test::TableViewHarness;
using Mode = PlayArea::Mode;

namespace {

const QByteArray kOwnTile = R"(
  property var areas: null
  MainArea { objectName: "area"; anchors.fill: parent; table: root.table; ownAreas: root.areas; countersPlaced: true }
)";

PlayArea area(Mode mode, double x0, double y0, double x1, double y1)
{
    return {mode, QRectF(QPointF(x0, y0), QPointF(x1, y1))};
}

// The own camera's areas handed to the own tile of a table of two, whose picture is shown.
struct AreasOnTile {
    AreasOnTile()
    {
        camera.open("cam");
        h.load(kOwnTile);
        h.root->setProperty("areas", QVariant::fromValue(&model));
    }

    // The scene position of a picture point.
    QPoint at(double x, double y) const
    {
        QQuickItem* frame = h.inTile("a", "frameLayer");
        return frame->mapToScene(QPointF(x * frame->width(), y * frame->height())).toPoint();
    }
    void drag(QPointF from, QPointF to)
    {
        h.settle();
        QTest::mousePress(h.window, Qt::LeftButton, Qt::NoModifier, at(from.x(), from.y()));
        QTest::mouseMove(h.window, at((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(h.window, at(to.x(), to.y()));
        QTest::mouseRelease(h.window, Qt::LeftButton, Qt::NoModifier, at(to.x(), to.y()));
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QQuickItem* inTile(const QString& name) const { return h.inTile("a", name); }
    [[nodiscard]] bool shownInTile(const QString& name) const
    {
        return TableViewHarness::shown(findItem(h.require("playerTile-a"), name));
    }

    // The window goes first, while the areas it shows still exist.
    test::CameraAreas camera;
    table::PlayAreaStore store{camera.store, camera.media};
    table::PlayAreaModel model{store};
    TableViewHarness h{{"a", "b"}};
};

QString text(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

TEST(PlayAreaLayer, OutsideEditingItTakesNoPointerAndLabelsOnlyTheZones)
{
    AreasOnTile t;
    OwnPicture own(t.h, 640, 360);
    ASSERT_TRUE(own.shown);
    EXPECT_FALSE(t.shownInTile("playAreaLayer")) << "nothing to show without areas";

    t.store.set({area(Mode::Exclude, 0.05, 0.05, 0.2, 0.2), area(Mode::Include, 0.25, 0.05, 0.45, 0.3),
                 area(Mode::Library, 0.5, 0.05, 0.6, 0.3), area(Mode::Graveyard, 0.65, 0.05, 0.75, 0.3),
                 area(Mode::Exile, 0.05, 0.5, 0.2, 0.7), area(Mode::Command, 0.25, 0.5, 0.6, 0.9)});
    ASSERT_TRUE(t.shownInTile("playAreaLayer"));
    const struct {
        const char* label;
        bool shown;
        bool striped;
    } labels[] = {{"Excluded", false, true}, {"Included", false, false}, {"Library", true, true},
                  {"Graveyard", true, false}, {"Exile", true, false},   {"Command zone", true, false}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i].label);
        QQuickItem* box = t.inTile("area-" + QString::number(i));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->property("dashed").toBool());
        EXPECT_EQ(box->property("striped").toBool(), labels[i].striped);
        EXPECT_DOUBLE_EQ(box->property("borderWidth").toDouble(), 1.5);
        EXPECT_EQ(box->property("borderColor").value<QColor>(),
                  t.model.data(t.model.index(i), table::PlayAreaModel::BorderRole).value<QColor>());
        QQuickItem* label = findItem(box, "areaLabel");
        EXPECT_EQ(TableViewHarness::shown(label), labels[i].shown);
        EXPECT_EQ(text(findItem(box, "areaLabelText")), labels[i].label);
        EXPECT_FALSE(TableViewHarness::shown(findItem(box, "removeArea-" + QString::number(i))));
    }
    EXPECT_FALSE(t.shownInTile("areaVeil")) << "no veil outside editing, even with an include area";
    EXPECT_FALSE(t.shownInTile("areaDrawLayer"));

    // A click on an area still reaches the picture below.
    QSignalSpy identify(t.h.model.get(), &table::TableModel::identifyRequested);
    t.h.clickAt(t.at(0.1, 0.1));
    ASSERT_EQ(identify.count(), 1);
    EXPECT_NEAR(identify[0][1].toPointF().x(), 0.1, 0.01);

    // Shown only while tracked outlines are, and while there are areas.
    t.h.model->setShowTracking(false);
    EXPECT_FALSE(t.shownInTile("playAreaLayer"));
    t.h.model->setShowTracking(true);
    EXPECT_TRUE(t.shownInTile("playAreaLayer"));
    t.model.clear();
    EXPECT_FALSE(t.shownInTile("playAreaLayer"));
}

TEST(PlayAreaLayer, EditingDrawsRemovesClearsAndEndsWithDone)
{
    AreasOnTile t;
    OwnPicture own(t.h, 640, 360);
    ASSERT_TRUE(own.shown);
    QQuickItem* tile = t.h.require("playerTile-a");
    t.h.click(t.inTile("areasButton"));
    ASSERT_TRUE(tile->property("editing").toBool());
    EXPECT_TRUE(t.shownInTile("areaEditingBar"));
    EXPECT_FALSE(t.shownInTile("actionRow"));
    EXPECT_TRUE(t.shownInTile("playAreaLayer")) << "shown while editing, even empty";
    EXPECT_FALSE(t.shownInTile("clearAreas")) << "nothing to clear";
    EXPECT_EQ(text(t.inTile("hintText")), "Drag over anything tracking should ignore \u00b7 ");
    EXPECT_EQ(text(t.inTile("areaKindText")), "Exclude: not cards");
    EXPECT_EQ(t.inTile("areaKindText")->property("color").value<QColor>(), QColor(0xff, 0xb3, 0xb5));

    // A box becomes an exclude area; a tiny one is dropped.
    t.drag({0.1, 0.1}, {0.4, 0.5});
    ASSERT_EQ(t.store.list().size(), 1u);
    EXPECT_EQ(t.store.list()[0].mode, Mode::Exclude);
    EXPECT_NEAR(t.store.list()[0].rect.left(), 0.1, 0.005);
    EXPECT_NEAR(t.store.list()[0].rect.bottom(), 0.5, 0.005);
    t.drag({0.5, 0.5}, {0.505, 0.7});
    EXPECT_EQ(t.store.list().size(), 1u);
    QQuickItem* first = t.inTile("area-0");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->property("dashed").toBool());
    EXPECT_DOUBLE_EQ(first->property("borderWidth").toDouble(), 2);
    EXPECT_TRUE(TableViewHarness::shown(findItem(first, "areaLabel"))) << "every area is labelled while editing";
    EXPECT_FALSE(t.shownInTile("areaVeil")) << "exclude areas alone veil nothing";
    EXPECT_TRUE(t.shownInTile("clearAreas"));

    // The next kind: the hint and the choice's colour follow; an include area brings the veil.
    t.model.setNextMode(1);
    EXPECT_EQ(text(t.inTile("hintText")), "Drag around where your cards go \u00b7 ");
    EXPECT_EQ(text(t.inTile("areaKindText")), "Include: my play area");
    EXPECT_EQ(t.inTile("areaKindText")->property("color").value<QColor>(), QColor(0xa6, 0xf0, 0xb1));
    t.drag({0.5, 0.2}, {0.9, 0.8});
    ASSERT_EQ(t.store.list().size(), 2u);
    EXPECT_EQ(t.store.list()[1].mode, Mode::Include);
    ASSERT_TRUE(t.shownInTile("areaVeil"));
    EXPECT_EQ(t.inTile("areaVeil")->property("holes").toList().size(), 1);

    // The remove button takes its press: the area goes and no box starts.
    t.h.click(t.inTile("removeArea-0"));
    ASSERT_EQ(t.store.list().size(), 1u);
    EXPECT_EQ(t.store.list()[0].mode, Mode::Include);

    t.h.click(t.inTile("clearAreas"));
    EXPECT_TRUE(t.store.list().empty());
    EXPECT_FALSE(t.shownInTile("clearAreas"));
    EXPECT_FALSE(t.shownInTile("areaVeil"));

    t.h.click(t.inTile("areasDone"));
    EXPECT_FALSE(tile->property("editing").toBool());
    EXPECT_FALSE(t.shownInTile("areaEditingBar"));
    EXPECT_TRUE(t.shownInTile("actionRow"));
    EXPECT_FALSE(t.shownInTile("playAreaLayer")) << "after Clear the layer is gone outside editing";

    // Editing ends when the areas stop being given (tracking switched off).
    t.h.click(t.inTile("areasButton"));
    ASSERT_TRUE(tile->property("editing").toBool());
    t.h.root->setProperty("areas", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_FALSE(tile->property("editing").toBool());
    EXPECT_FALSE(t.shownInTile("areasButton"));
}

// The look over a picture needs a GPU scene graph: CTest runs this under Xvfb. With
// HEARTHLARK_GRAB_DIR set the grab is saved there as play-areas.png.
TEST(TilePicture, PlayAreasVeilAndStripeThePicture)
{
    AreasOnTile t;
    if (t.h.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        GTEST_SKIP() << "the software scene graph draws no video: run under Xvfb";
    auto track = std::make_shared<media::VideoTrack>();
    video::TrackRef ref(track, t.h.table.coalescer);
    t.h.model->setOwnVideo(&ref);
    const media::VideoFrame grey = test::solidFrame(64, 36, 160);
    ASSERT_TRUE(test::showFrames(t.h, "a", *track, grey));
    t.store.set({area(Mode::Include, 0.3, 0.1, 0.95, 0.9), area(Mode::Exclude, 0.05, 0.1, 0.25, 0.5),
                 area(Mode::Graveyard, 0.7, 0.6, 0.9, 0.85), area(Mode::Library, 0.35, 0.55, 0.5, 0.85)});
    t.h.click(t.inTile("areasButton"));
    t.model.setNextMode(3);
    // A graveyard box half drawn when the picture is taken.
    QTest::mousePress(t.h.window, Qt::LeftButton, Qt::NoModifier, t.at(0.05, 0.6));
    QTest::mouseMove(t.h.window, t.at(0.15, 0.75));
    QTest::mouseMove(t.h.window, t.at(0.25, 0.9));
    ASSERT_TRUE(test::showFrames(t.h, "a", *track, grey));
    EXPECT_TRUE(t.shownInTile("draggedArea"));
    const QImage grab = t.h.window->grabWindow();
    QTest::mouseRelease(t.h.window, Qt::LeftButton, Qt::NoModifier, t.at(0.25, 0.9));
    QCoreApplication::processEvents();
    ASSERT_EQ(t.store.list().size(), 5u);
    EXPECT_EQ(t.store.list().back().mode, Mode::Graveyard);
    const auto save = [&](const QImage& image, const QString& name) {
        if (const QByteArray dir = qgetenv("HEARTHLARK_GRAB_DIR"); !dir.isEmpty()) {
            QQuickItem* tile = t.h.require("playerTile-a");
            const QRect box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height())).toRect();
            EXPECT_TRUE(image.copy(box).save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
        }
    };
    save(grab, QStringLiteral("play-areas.png"));
    const auto brightness = [&](double x, double y) { return grab.pixelColor(t.at(x, y)).lightness(); };
    const int open = brightness(0.6, 0.4);
    const int veiled = brightness(0.15, 0.8);
    EXPECT_GT(open, 100) << "inside the include area the picture shows as it is";
    EXPECT_NEAR(veiled, open * 0.45, 12) << "outside it the picture is dimmed by black at 55%";
    // The exclude area lies under the veil and is striped: along a row its brightness goes up and
    // down.
    int lowest = 255;
    int highest = 0;
    for (double x = 0.08; x < 0.22; x += 0.005) {
        lowest = std::min(lowest, brightness(x, 0.3));
        highest = std::max(highest, brightness(x, 0.3));
    }
    EXPECT_GT(highest - lowest, 8) << "stripes across the exclude area";

    // Done: no veil, dashed outlines, only the zones labelled.
    t.h.click(t.inTile("areasDone"));
    ASSERT_TRUE(test::showFrames(t.h, "a", *track, grey));
    const QImage after = t.h.window->grabWindow();
    save(after, QStringLiteral("play-areas-shown.png"));
    EXPECT_NEAR(after.pixelColor(t.at(0.15, 0.95)).lightness(), open, 6) << "the picture outside is no longer dimmed";
}
