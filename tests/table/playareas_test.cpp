// Play areas: turning them with the picture, their stored form, the per-camera store over the real
// media controller, the list model's editing intents and the look of each mode.
#include "playareatestsupport.h"

#include "table/areaboxitem.h"
#include "table/areaveilitem.h"
#include "table/playareas.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>

#include <iterator>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::table;
using hl::test::CameraAreas;
using Mode = PlayArea::Mode;

namespace {

// Checks the areas marked on a camera picture at each step from plain values to pixels: turning
// and parsing them, storing them per camera, editing them through a list model and painting them.
// An area is a mode and a rectangle in fractions of the picture. The store keeps a list under the
// camera's key in that camera's own orientation and turns it on reading and writing, and the
// model's rows follow the store. While the camera has no key, the store lists nothing and drops
// what is set, so most of its tests open a camera first. Expected areas are built from two
// corners, not from a corner and a size.
PlayArea area(Mode mode, double x0, double y0, double x1, double y1)
{
    return {mode, QRectF(QPointF(x0, y0), QPointF(x1, y1))};
}

// QRectF keeps a width and height, so right() and bottom() are sums that can differ in the last
// bit from the number written in a test. The double comparison tolerates that but nothing as large
// as the fourth decimal.
void expectArea(const PlayArea& got, const PlayArea& want)
{
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_DOUBLE_EQ(got.rect.left(), want.rect.left());
    EXPECT_DOUBLE_EQ(got.rect.top(), want.rect.top());
    EXPECT_DOUBLE_EQ(got.rect.right(), want.rect.right());
    EXPECT_DOUBLE_EQ(got.rect.bottom(), want.rect.bottom());
}

void expectAreas(const PlayAreas& got, const PlayAreas& want)
{
    // A fatal check, since the loop indexes both lists by the size of one. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        expectArea(got[i], want[i]);
    }
}

} // namespace

TEST(PlayAreas, TurnWithThePictureRoundedAndReordered)
{
    struct Case {
        const char* label;
        PlayArea from;
        int degrees;
        PlayArea to;
    };
    // A quarter turn takes a corner (x, y) to (1 - y, x). For the first case (0.1, 0.2) becomes
    // (0.8, 0.1) and (0.3, 0.4) becomes (0.6, 0.3); sorting the edges gives 0.6, 0.1, 0.8, 0.3.
    // Angles outside 0..359 are first brought into one turn.
    const Case cases[] = {
        {"90", area(Mode::Graveyard, 0.1, 0.2, 0.3, 0.4), 90, area(Mode::Graveyard, 0.6, 0.1, 0.8, 0.3)},
        {"180", area(Mode::Exile, 0.1, 0.2, 0.3, 0.4), 180, area(Mode::Exile, 0.7, 0.6, 0.9, 0.8)},
        {"270", area(Mode::Include, 0.1, 0.2, 0.3, 0.4), 270, area(Mode::Include, 0.2, 0.7, 0.4, 0.9)},
        {"-90 is 270", area(Mode::Include, 0.1, 0.2, 0.3, 0.4), -90, area(Mode::Include, 0.2, 0.7, 0.4, 0.9)},
        {"-270 is 90", area(Mode::Library, 0.1, 0.2, 0.3, 0.4), -270, area(Mode::Library, 0.6, 0.1, 0.8, 0.3)},
        {"450 is 90", area(Mode::Command, 0.1, 0.2, 0.3, 0.4), 450, area(Mode::Command, 0.6, 0.1, 0.8, 0.3)},
        {"720 is none", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 720,
         area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321)},
        // Only quarter turns move (and round) anything.
        {"0", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 0, area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321)},
        {"45", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 45, area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321)},
        // Corners (0.8, 0.1235) and (0.3457, 0.5): rounded to 4 decimals, then left <= right.
        {"90 rounds", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 90,
         area(Mode::Exclude, 0.3457, 0.1235, 0.8, 0.5)},
        {"180 rounds", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 180,
         area(Mode::Exclude, 0.5, 0.3457, 0.8765, 0.8)},
        {"270 rounds", area(Mode::Exclude, 0.123456, 0.2, 0.5, 0.654321), 270,
         area(Mode::Exclude, 0.2, 0.5, 0.6543, 0.8765)},
        {"whole picture", area(Mode::Include, 0, 0, 1, 1), 90, area(Mode::Include, 0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectArea(rotatePlayArea(c.from, c.degrees), c.to);
    }
}

TEST(PlayAreas, TurningBackRestoresTheAreaUpToTheRounding)
{
    // These numbers have at most two decimals, so rounding to four takes nothing from them and the
    // round trip can be compared with the start itself.
    const PlayAreas start{area(Mode::Exclude, 0.1, 0.2, 0.3, 0.4), area(Mode::Include, 0.05, 0.5, 0.95, 0.99)};
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        expectAreas(rotatePlayAreas(rotatePlayAreas(start, degrees), -degrees), start);
        // Four quarter turns one after the other come round to the start.
        PlayAreas turned = start;
        // Each of the four turns rounds its result, so this also shows that the rounding does not
        // add up over repeated turns.
        for (int i = 0; i < 4; ++i)
            turned = rotatePlayAreas(turned, 90);
        expectAreas(turned, start);
    }
}

// Of the nine entries four survive, in their stored order; one bad entry does not cost the others
// their place.
TEST(PlayAreas, StoredListsKeepWhatMakesAnAreaAndDropTheRest)
{
    const QJsonValue stored = QJsonArray{
        QJsonObject{{"mode", "exclude"}, {"rect", QJsonArray{0.1, 0.2, 0.3, 0.4}}},
        QJsonObject{{"mode", "command"}, {"rect", QJsonArray{-0.5, 0.2, 1.5, 0.4}}},       // limited to 0..1
        QJsonObject{{"mode", "exile"}, {"rect", QJsonArray{0.1, "top", 0.3, 0.9}}},         // 0.5 for text
        QJsonObject{{"mode", "graveyard"}, {"rect", QJsonArray{0.1, 0.6, 0.3, "bottom"}}},  // 0.6..0.5: none
        QJsonObject{{"mode", "sideboard"}, {"rect", QJsonArray{0.1, 0.2, 0.3, 0.4}}},       // unknown mode
        QJsonObject{{"mode", "include"}, {"rect", QJsonArray{0.1, 0.2, 0.3}}},              // three numbers
        QJsonObject{{"mode", "include"}, {"rect", QJsonArray{0.3, 0.2, 0.3, 0.4}}},         // no width
        QJsonValue("include"),
        QJsonObject{{"mode", "library"}, {"rect", QJsonArray{0.7, 0.1, 0.9, 0.3}}},
    };
    // Numbers are limited and text replaced before the size is judged. That is why the graveyard
    // entry goes: its bottom becomes 0.5, above its top of 0.6, and the edges are not swapped to
    // save it.
    const PlayAreas read = playAreasFromJson(stored);
    expectAreas(read, {area(Mode::Exclude, 0.1, 0.2, 0.3, 0.4), area(Mode::Command, 0, 0.2, 1, 0.4),
                       area(Mode::Exile, 0.1, 0.5, 0.3, 0.9), area(Mode::Library, 0.7, 0.1, 0.9, 0.3)});
    // What has been read once is already within limits, so writing and reading it again changes
    // nothing.
    expectAreas(playAreasFromJson(playAreasToJson(read)), read);
    // Anything but an array, here a single object and a null value, reads as an empty list rather
    // than an error.
    EXPECT_TRUE(playAreasFromJson(QJsonObject{{"mode", "exclude"}}).empty());
    EXPECT_TRUE(playAreasFromJson(QJsonValue()).empty());
}

TEST(PlayAreaStore, WithoutACameraKeyTheListIsEmptyAndSetKeepsNothing)
{
    CameraAreas camera;
    // Written before the store object exists and under the key the camera gets later, so an empty
    // list below can only mean that the key is not known yet.
    camera.store.write(settings::kDetectionAreas,
                       R"({"default": [{"mode": "exclude", "rect": [0.1, 0.2, 0.3, 0.4]}]})");
    PlayAreaStore areas(camera.store, camera.media);
    ASSERT_EQ(camera.media.cameraKey(), std::nullopt) << "the camera has not opened yet";
    EXPECT_TRUE(areas.list().empty());
    areas.set({area(Mode::Include, 0.1, 0.1, 0.9, 0.9)});
    EXPECT_TRUE(areas.list().empty());
    EXPECT_EQ(camera.stored().keys(), QStringList{"default"}) << "nothing written";

    // The camera opens without a device id: its key is "default", and its stored list shows.
    int changes = 0;
    Unsubscribe off = areas.changed.on([&] { ++changes; });
    camera.open({});
    // Getting a key counts as a change by itself, because the visible list goes from empty to the
    // stored one without a call to set().
    EXPECT_EQ(changes, 1);
    expectAreas(areas.list(), {area(Mode::Exclude, 0.1, 0.2, 0.3, 0.4)});

    // Turning the camera off takes the key away again.
    camera.media.setPrefs({{"camOn", false}});
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(areas.list().empty());
    // Setting an empty list without a key must not clear anything; the entry under "default" still
    // has its one area.
    areas.set({});
    EXPECT_EQ(camera.stored().value("default").toArray().size(), 1);
    // The callback refers to the local counter, which is destroyed before the store is, so it is
    // taken off while both still exist.
    off();
}

// Follows one area through several rotations, comparing what is listed with what is stored. Only
// set() changes the stored values; rotating just changes how they are shown.
TEST(PlayAreaStore, ListsAreStoredInTheCamerasOwnOrientationAndShownTurned)
{
    CameraAreas camera;
    PlayAreaStore areas(camera.store, camera.media);
    camera.open("cam-a");
    camera.rotate(90);
    int changes = 0;
    Unsubscribe off = areas.changed.on([&] { ++changes; });

    // Drawn on the picture turned by 90: stored turned back, shown as drawn.
    const PlayArea drawn = area(Mode::Graveyard, 0.6, 0.1, 0.8, 0.3);
    // Turning back by 90 takes (x, y) to (y, 1 - x): (0.6, 0.1) becomes (0.1, 0.4) and (0.8, 0.3)
    // becomes (0.3, 0.2), which sorted is the stored 0.1, 0.2, 0.3, 0.4.
    areas.set({drawn});
    EXPECT_EQ(changes, 1);
    expectAreas(areas.list(), {drawn});
    // The stored numbers can be compared exactly because the turn rounds them: in doubles 1 - 0.8
    // comes out slightly below 0.2.
    EXPECT_EQ(camera.stored(), (QJsonObject{{"cam-a", QJsonArray{QJsonObject{
                                                {"mode", "graveyard"}, {"rect", QJsonArray{0.1, 0.2, 0.3, 0.4}}}}}}));

    // Turned on to 180: the area turns another 90 degrees clockwise around the centre, so it
    // covers the same part of the table; the stored values stay.
    camera.rotate(180);
    EXPECT_EQ(changes, 2);
    expectAreas(areas.list(), {area(Mode::Graveyard, 0.7, 0.6, 0.9, 0.8)});
    // Without rotation the list shows the stored numbers as they are, which confirms that the
    // turns before did not rewrite them.
    camera.rotate(0);
    expectAreas(areas.list(), {area(Mode::Graveyard, 0.1, 0.2, 0.3, 0.4)});

    // What is set is what is listed after a round trip through the stored orientation.
    camera.rotate(270);
    // At most four decimals each, so turning them to the stored orientation and back loses
    // nothing.
    const PlayAreas several{area(Mode::Exclude, 0.0123, 0.5, 0.25, 0.75), area(Mode::Include, 0.3, 0.1, 0.9, 0.95),
                            area(Mode::Command, 0.81, 0.02, 0.99, 0.3)};
    areas.set(several);
    expectAreas(areas.list(), several);
    // A new store over the same local store (the next game, the next run) reads the same.
    PlayAreaStore later(camera.store, camera.media);
    expectAreas(later.list(), several);
    off();
}

TEST(PlayAreaStore, EachCameraKeepsItsOwnList)
{
    CameraAreas camera;
    PlayAreaStore areas(camera.store, camera.media);
    camera.open("cam-a");
    const PlayAreas first{area(Mode::Exclude, 0.1, 0.1, 0.2, 0.2)};
    areas.set(first);

    // Choosing another camera takes the key away until that camera has opened.
    camera.media.setPrefs({{"cameraId", "cam-b"}});
    EXPECT_TRUE(areas.list().empty()) << "no key while the other camera opens";
    // This list falls into the gap between two keys and must reach neither camera: the second
    // starts empty and the first still has its own list when it returns.
    areas.set({area(Mode::Exile, 0.5, 0.5, 0.6, 0.6)});
    camera.open("cam-b");
    EXPECT_TRUE(areas.list().empty()) << "the second camera starts with none";
    const PlayAreas second{area(Mode::Include, 0.3, 0.3, 0.7, 0.7)};
    areas.set(second);

    camera.switchTo("cam-a");
    expectAreas(areas.list(), first);
    // Clearing leaves an empty array under the camera's key instead of removing the key, as the
    // last checks show.
    areas.set({});
    camera.switchTo("cam-b");
    expectAreas(areas.list(), second);
    const QJsonObject stored = camera.stored();
    EXPECT_EQ(stored.keys(), (QStringList{"cam-a", "cam-b"}));
    EXPECT_EQ(stored.value("cam-a"), QJsonArray());
    EXPECT_EQ(stored.value("cam-b").toArray().size(), 1);
}

// Edits through the model and checks the store behind it, along with the signals, which must be no
// wider than the change: one row removed, or rows updated in place.
TEST(PlayAreaModel, AddsRemovesAndClearsThroughTheStore)
{
    CameraAreas camera;
    PlayAreaStore areas(camera.store, camera.media);
    camera.open("cam-a");
    PlayAreaModel model(areas);
    // Watches the model's signals for the rest of the test and aborts on an inconsistency, such as
    // rows changing without the matching notice.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy holes(&model, &PlayAreaModel::includeRectsChanged);
    EXPECT_EQ(model.nextMode(), 0);
    EXPECT_EQ(model.hint(), "Drag over anything tracking should ignore");

    // Boxes of 0.015 or less in either direction are not added.
    EXPECT_FALSE(model.add({0.1, 0.1, 0.115, 0.5}));
    EXPECT_FALSE(model.add({0.1, 0.1, 0.5, 0.115}));
    // A list of three numbers is refused with false, like a box that is too small.
    EXPECT_FALSE(model.add({0.1, 0.1, 0.5}));
    // A width of 0.0151 is just over the limit, and the height of 0.4 is ample.
    EXPECT_TRUE(model.add({0.1, 0.1, 0.1151, 0.5}));
    EXPECT_EQ(model.count(), 1);
    EXPECT_FALSE(model.veiled()) << "exclude areas veil nothing";
    EXPECT_EQ(holes.count(), 0);

    // The number is a place in the order of modes: 1 is include and 3 is graveyard.
    model.setNextMode(1);
    EXPECT_EQ(model.hint(), "Drag around where your cards go");
    EXPECT_TRUE(model.add({0.2, 0.2, 0.8, 0.8}));
    model.setNextMode(3);
    EXPECT_TRUE(model.add({0.85, 0.1, 0.95, 0.4}));
    EXPECT_TRUE(model.veiled());
    // Three areas were added but only the include one changed the holes, so there is one signal.
    EXPECT_EQ(holes.count(), 1);
    EXPECT_EQ(model.includeRects(), QVariantList{QRectF(QPointF(0.2, 0.2), QPointF(0.8, 0.8))});
    EXPECT_EQ(model.data(model.index(1), PlayAreaModel::ModeRole).toString(), "include");
    EXPECT_EQ(model.data(model.index(2), PlayAreaModel::LabelRole).toString(), "Graveyard");
    expectAreas(areas.list(), {area(Mode::Exclude, 0.1, 0.1, 0.1151, 0.5), area(Mode::Include, 0.2, 0.2, 0.8, 0.8),
                               area(Mode::Graveyard, 0.85, 0.1, 0.95, 0.4)});

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.remove(1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1) << "only that row leaves";
    EXPECT_EQ(removed[0][2].toInt(), 1);
    // The removed row was the only include area, and without one there is nothing to veil around.
    EXPECT_FALSE(model.veiled());
    // A row that does not exist is ignored; the two remaining areas stay.
    model.remove(7);
    EXPECT_EQ(model.count(), 2);

    // Turning the picture moves the rows in place.
    QSignalSpy moved(&model, &QAbstractItemModel::dataChanged);
    camera.rotate(90);
    // Both rows move, yet they are reported in a single signal.
    EXPECT_EQ(moved.count(), 1);
    // The graveyard area is row 1 since the removal. Its corners (0.85, 0.1) and (0.95, 0.4) turn
    // to (0.9, 0.85) and (0.6, 0.95), and are then sorted.
    EXPECT_EQ(model.data(model.index(1), PlayAreaModel::RectRole).toRectF(),
              QRectF(QPointF(0.6, 0.85), QPointF(0.9, 0.95)));

    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(areas.list().empty());
}

TEST(PlayAreaModel, EachModeHasItsTextsAndColours)
{
    // The text form includes the alpha, so colours that differ only in strength stay distinct: 8c
    // is 140 of 255, about 55%.
    const auto rgba = [](const QColor& c) { return c.name(QColor::HexArgb).toStdString(); };
    // #AARRGGBB; the theme's ok #46a758, danger #e5484d, accent #d9a846, text #e8e6e1.
    struct Case {
        Mode mode;
        const char* choice;
        const char* label;
        const char* hint;
        bool zone;
        const char* border;
        const char* editingBorder;
        const char* fill;
        const char* editingFill;
        bool striped;
        const char* labelColor;
        const char* selection;
    };
    const Case cases[] = {
        {Mode::Exclude, "Exclude: not cards", "Excluded", "Drag over anything tracking should ignore", false,
         "#8ce5484d", "#ffe5484d", "#24e5484d", "#52e5484d", true, "#ffff9b9e", "#ffffb3b5"},
        {Mode::Include, "Include: my play area", "Included", "Drag around where your cards go", false, "#8c46a758",
         "#ff46a758", "#00000000", "#1446a758", false, "#ff8ee39b", "#ffa6f0b1"},
        {Mode::Library, "Library", "Library", "Drag around your library (it's ignored)", true, "#8ca0a0a0",
         "#ffbdbdbd", "#1fa0a0a0", "#1fa0a0a0", true, "#ffd0d0d0", "#ffe8e6e1"},
        {Mode::Graveyard, "Graveyard", "Graveyard", "Drag around your graveyard", true, "#99a98ae6", "#ffa98ae6",
         "#14a98ae6", "#14a98ae6", false, "#ffcdbaf5", "#ffcdbaf5"},
        {Mode::Exile, "Exile", "Exile", "Drag around where your exiled cards go", true, "#994ea8de", "#ff4ea8de",
         "#144ea8de", "#144ea8de", false, "#ffa8d4f5", "#ffa8d4f5"},
        {Mode::Command, "Command zone", "Command zone", "Drag around your command zone", true, "#a6d9a846",
         "#ffd9a846", "#14d9a846", "#14d9a846", false, "#ffd9a846", "#ffd9a846"},
    };
    CameraAreas camera;
    PlayAreaStore areas(camera.store, camera.media);
    camera.open("cam-a");
    PlayAreaModel model(areas);
    // Must hold before the loop, which uses the same index for the table, the choices and the
    // modes.
    ASSERT_EQ(model.modeChoices().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kAreaModes[std::size_t(i)], c.mode) << "modes are offered in this order";
        EXPECT_EQ(model.modeChoices()[i], c.choice);
        model.setNextMode(i);
        EXPECT_EQ(model.hint(), c.hint);
        EXPECT_EQ(rgba(model.selectionColor()), c.selection);
        EXPECT_EQ(rgba(model.nextBorder()), c.editingBorder);
        EXPECT_EQ(rgba(model.nextFill()), c.editingFill);
        EXPECT_EQ(model.nextStriped(), c.striped);
        // Each pass adds exactly one area, so row i belongs to mode i. The same box is used each
        // time, which shows that areas may coincide.
        ASSERT_TRUE(model.add({0.1, 0.1, 0.5, 0.5}));
        const QModelIndex row = model.index(i);
        EXPECT_EQ(model.data(row, PlayAreaModel::ModeRole).toString(), recognition::modeName(c.mode));
        EXPECT_EQ(model.data(row, PlayAreaModel::LabelRole).toString(), c.label);
        EXPECT_EQ(model.data(row, PlayAreaModel::ZoneRole).toBool(), c.zone);
        EXPECT_EQ(rgba(model.data(row, PlayAreaModel::BorderRole).value<QColor>()), c.border);
        EXPECT_EQ(rgba(model.data(row, PlayAreaModel::EditingBorderRole).value<QColor>()), c.editingBorder);
        EXPECT_EQ(rgba(model.data(row, PlayAreaModel::FillRole).value<QColor>()), c.fill);
        EXPECT_EQ(rgba(model.data(row, PlayAreaModel::EditingFillRole).value<QColor>()), c.editingFill);
        EXPECT_EQ(model.data(row, PlayAreaModel::StripedRole).toBool(), c.striped);
        EXPECT_EQ(rgba(model.data(row, PlayAreaModel::LabelColorRole).value<QColor>()), c.labelColor);
    }
}

TEST(AreaVeil, CoversEverythingOnceExceptTheHoles)
{
    AreaVeilItem veil;
    veil.setSize(QSizeF(100, 50));
    // Two overlapping holes: their overlap stays clear rather than being covered again.
    veil.setHoles({QRectF(0.1, 0.2, 0.4, 0.6), QRectF(0.3, 0.4, 0.4, 0.4)});
    // On white, the remaining grey tells how much was laid over a pixel, and a second coat would
    // be visibly darker than one.
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        veil.paint(&painter);
    }
    // 255 * 0.45 is 114.75, rounded to 115: what one coat of the veil leaves of white.
    const int veiled = qRound(255 * 0.45);
    struct Case {
        QPoint at;
        int grey;
    };
    // In pixels the holes cover 10 to 50 by 10 to 40 and 30 to 70 by 20 to 40. So (20, 20) lies in
    // the first, (60, 35) in the second and (40, 30) in both, while (45, 8) is just above the
    // first and (75, 25) just right of the second.
    for (const Case& c : {Case{{2, 2}, veiled}, Case{{95, 45}, veiled}, Case{{20, 20}, 255}, Case{{40, 30}, 255},
                          Case{{60, 35}, 255}, Case{{45, 8}, veiled}, Case{{75, 25}, veiled}}) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_NEAR(image.pixelColor(c.at).red(), c.grey, 2);
    }
}

TEST(AreaBox, StripesRunDiagonallySixPixelsOnSixOff)
{
    AreaBoxItem box;
    box.setSize(QSizeF(60, 60));
    box.setFillColor(QColor(255, 0, 0));
    box.setStriped(true);
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    // Black has no red, so what is measured comes from the box alone. The limits of 200 and 40
    // leave room for softened stripe edges.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        box.paint(&painter);
    }
    // The distance of a pixel's centre from the top left corner across the stripes is
    // (x + y + 1) / sqrt(2): the colour covers 0..6, 12..18, 24..30 of it and nothing between.
    const auto red = [&](int x, int y) { return image.pixelColor(x, y).red(); };
    // For example (10 + 10 + 1) / sqrt(2) is 14.8, within the stripe from 12 to 18, while (6, 6)
    // gives 13 / sqrt(2), 9.2, in the gap between 6 and 12.
    EXPECT_GT(red(10, 10), 200) << "distance 14.8";
    EXPECT_LT(red(6, 6), 40) << "distance 9.2";
    EXPECT_GT(red(12, 8), 200) << "distance 14.8, the same stripe further along";
    EXPECT_LT(red(16, 10), 40) << "distance 19.1";
    EXPECT_GT(red(38, 0), 200) << "distance 27.6, at the top edge";
    // Plain fill covers the box evenly.
    box.setStriped(false);
    // The image is cleared first, or the stripes painted before would still be there and could
    // pass for the plain fill.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        box.paint(&painter);
    }
    // Both pixels lay in gaps between stripes before, so red here means the gaps are now filled.
    EXPECT_GT(red(6, 6), 200);
    EXPECT_GT(red(16, 10), 200);
}
