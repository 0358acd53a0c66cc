// The overlay's view offscreen, and the real 3D throw on a display server (Xvfb): pictures of a
// throw go to $HEARTHLARK_GRAB_DIR when it is set.

#include "dicetable.h"

#include "dice/diceoverlaymodel.h"
#include "dice/diemodels.h"
#include "dice/dieshape.h"
#include "dice/quickdicerenderer.h"
#include "support/qmlwindow.h"
#include "support/quickitems.h"
#include "support/soon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace hl::dice::test {
namespace {

// A fake window that shows its frames at once.
class ShownFrames final : public FrameProbe {
public:
    // The callback runs inside the request, so no request is ever pending and cancel() has nothing
    // to undo.
    void requestFrame(std::function<void()> onShown) override { onShown(); }
    void cancel() override { }
};

TEST(DiceOverlayView, CaptionInTheSeatColourForItsTimeWithoutTakingClicks)
{
    DiceTable t;
    DiceOverlayModel model({t.clock, std::make_unique<ShownFrames>(), {}, {}});
    // With 3D off a roll goes straight to its caption, so this test needs no working renderer.
    model.setDice3d(false);
    model.update(t.docs.at("a")->getSnapshot());
    // The callback refers to model, which is destroyed before t, so off() has to end the
    // subscription while both still exist.
    const auto off = t.docs.at("a")->subscribe([&] { model.update(t.docs.at("a")->getSnapshot()); });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    hl::test::QmlWindow view;
    // The MouseArea is declared before the overlay and so lies beneath it; clicks counts only what
    // the overlay lets through.
    view.load(engine, R"(
        import QtQuick
        import Hearthlark.Dice
        Item {
            id: root
            required property DiceOverlayModel dice
            property int clicks: 0
            MouseArea { anchors.fill: parent; onClicked: root.clicks++ }
            DiceOverlay { anchors.fill: parent; model: root.dice }
        })", QUrl("qrc:/dicetest/Overlay.qml"), {{"dice", QVariant::fromValue(&model)}}, QSize(900, 600));
    QQuickItem* caption = hl::test::findItem(view.root, "diceCaption");
    QQuickItem* text = hl::test::findItem(view.root, "diceCaptionText");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(caption->isVisible());

    t.roll("b", 2);
    // The model's time moves only through t.clock, but the QML side needs the event loop to run,
    // so visibility and opacity are polled.
    HL_ASSERT_SOON(caption->isVisible() && caption->opacity() == 1.0);
    EXPECT_TRUE(text->property("text").toString().startsWith("Bob flipped "));
    EXPECT_EQ(caption->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#4ea8de"));
    EXPECT_NEAR(caption->x() + caption->width() / 2, 450, 1) << "top centre";

    // The point lies 5 pixels inside the caption's corner, so the click would be lost if the
    // caption or the overlay accepted it.
    QTest::mouseClick(view.window.get(), Qt::LeftButton, Qt::NoModifier, caption->mapToScene({5, 5}).toPoint());
    EXPECT_EQ(view.root->property("clicks").toInt(), 1) << "the overlay takes no pointer input";

    t.clock.advance(kCaptionMs);
    HL_ASSERT_SOON(!caption->isVisible());
    off();
}

// A throw of several dice with the real renderer: they land within the wait, at rest on the table
// inside the window, each reading its asked value on top.
TEST(DiceLook, ThrowsOfSeveralDiceLandOnTheirValues)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "3D draws only on a display server";
    const QString grabDir = qEnvironmentVariable("HEARTHLARK_GRAB_DIR");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    hl::test::QmlWindow view;
    view.load(engine, R"(
        import QtQuick
        Rectangle { color: "#0d0f13"; Item { objectName: "stage"; anchors.fill: parent } })",
              QUrl("qrc:/dicetest/Stage.qml"), {}, QSize(1280, 800));
    QQuickItem* stage = hl::test::findItem(view.root, "stage");
    ASSERT_NE(stage, nullptr);

    QuickDiceRenderer renderer(*stage);
    bool ready = false;
    // A failed assertion in the lambda leaves only the lambda. ready then stays false, and the
    // wait below is what stops the test.
    renderer.initialise([&](std::optional<QString> error) {
        ASSERT_FALSE(error) << error->toStdString();
        ready = true;
    });
    HL_ASSERT_SOON(ready);
    QQuickItem* world = hl::test::findItem(view.root, "diceWorld");
    ASSERT_NE(world, nullptr);

    struct Throw {
        int sides;
        QList<int> values;
        const char* colour;
    };
    // One renderer makes all the throws in turn, so each also shows that the previous one was
    // cleared properly. The first has ten dice, the most that the presenter throws for a larger
    // count.
    const Throw throws[] = {
        {6, {1, 2, 3, 4, 5, 6, 6, 1, 3, 5}, "#d9a846"},
        {20, {20, 1, 13, 7}, "#4ea8de"},
        {4, {4, 1, 2}, "#a98ae6"},
        {8, {8, 3}, "#e5704d"},
        {10, {10, 1, 7}, "#5fb86a"},
        {12, {12, 5, 11}, "#e88fb4"},
    };
    for (const Throw& th : throws) {
        renderer.setColours(diceColours(QColor(th.colour)));
        // The outer optional is empty until the callback comes; the inner one holds the error. A
        // good landing is therefore a set outer optional with an empty inner one, which is why the
        // two are asserted separately below.
        std::optional<std::optional<QString>> landed;
        QElapsedTimer clock;
        clock.start();
        renderer.roll({th.sides, th.values}, [&](std::optional<QString> error) { landed = error; });
        // Counts the pictures in flight and so sets their times: the first is due after 250 ms,
        // the second after 250 + 350 = 600 ms, each taken at the next 50 ms poll.
        int grabbed = 0;
        // Waiting in short steps keeps the event loop running, which the animation needs in order
        // to progress; the cap ends the loop if the dice never land.
        while (!landed && clock.elapsed() < kThrowCapMs) {
            QTest::qWait(50);
            // Two pictures in flight for the first throw, and the landed dice of every throw.
            if (!grabDir.isEmpty() && th.sides == 6 && grabbed < 2 && clock.elapsed() > 250 + 350 * grabbed) {
                view.window->grabWindow().save(QDir(grabDir).filePath(QStringLiteral("dice-throw-%1.png").arg(++grabbed)));
            }
        }
        ASSERT_TRUE(landed.has_value()) << "d" << th.sides << " did not land in " << kThrowCapMs << " ms";
        ASSERT_FALSE(*landed) << landed->value_or(QString()).toStdString();
        QTest::qWait(100);
        const QImage picture = view.window->grabWindow();
        if (!grabDir.isEmpty())
            picture.save(QDir(grabDir).filePath(QStringLiteral("dice-landed-d%1.png").arg(th.sides)));

        QVariant list;
        // The QML function returns a JavaScript array inside a QVariant. Its order matters: body i
        // is expected to show values[i].
        QMetaObject::invokeMethod(world, "bodies", Q_RETURN_ARG(QVariant, list));
        const QJSValue bodies = list.value<QJSValue>();
        ASSERT_EQ(bodies.property("length").toInt(), th.values.size());
        const DieShape shape(th.sides, kDieRadius);
        for (int i = 0; i < th.values.size(); ++i) {
            QObject* body = bodies.property(quint32(i)).toQObject();
            const auto position = body->property("position").value<QVector3D>();
            const auto rotation = body->property("rotation").value<QQuaternion>();
            const auto turn = body->property("faceTurn").value<QQuaternion>();
            // Undoing the body's rotation expresses the world's up direction in the body's own
            // axes. After a quarter turn about z that carries x to y, for example, up becomes (1,
            // 0, 0). The numbers are themselves turned on the solid by faceTurn, so that is undone
            // too before DieShape looks up the value on top.
            const QVector3D up = rotation.inverted().rotatedVector({0, 1, 0});
            EXPECT_EQ(shape.valueUp(turn.inverted().rotatedVector(up)), th.values[i]) << "d" << th.sides << " die " << i;
            EXPECT_LT(position.y(), kDieRadius * 3) << "down on the table (or on another die)";
            // The limits are half of the 1280 by 800 window, as positions are measured from its
            // centre: x may run from -640 to 640 and z from -400 to 400.
            EXPECT_LT(std::abs(position.x()), 640) << "inside the window";
            EXPECT_LT(std::abs(position.z()), 400) << "inside the window";
        }
        // The two checks follow without any wait, so clear() has to hide the world and stop the
        // physics before it returns.
        renderer.clear();
        EXPECT_FALSE(world->isVisible()) << "hidden between throws";
        EXPECT_FALSE(world->property("running").toBool()) << "the physics stopped between throws";
    }
}

} // namespace
} // namespace hl::dice::test
