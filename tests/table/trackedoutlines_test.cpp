/*
 * Loads TrackedOutlines into an 800 by 450 window with a small made-up board and reads back the
 * items named trackedLabel. What each label shows is taken from its modelData map, so the test
 * checks text, tooltip and placement as data and not as pixels. The later steps reuse the same
 * window: an optional picture is grabbed while the labels still exist, then they are switched off.
 */
#include "support/qmlwindow.h"
#include "support/quickitems.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QImage>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

// Quads are in fractions of the picture, so x = 0.9 starts at pixel 720 of 800. The fifth card's
// quad holds two plain numbers instead of four points, which is why five cards give only four
// labels.
QVariantList board()
{
    const auto card = [](double x, QJsonObject fields) {
        fields.insert("quad", QJsonArray{QJsonArray{x, 0.3}, QJsonArray{x + 0.1, 0.3}, QJsonArray{x + 0.1, 0.6},
                                         QJsonArray{x, 0.6}});
        return fields;
    };
    return QJsonArray{card(0.1, {{"name", "Opt"}, {"track", 1}}),
                      card(0.4, {{"name", QJsonValue::Null}, {"guess", "Shock"}, {"track", 2}}),
                      card(0.7, {{"name", "Opt"}, {"covered", true}, {"track", 3}}),
                      card(0.9, {{"name", "Atraxa"}, {"zone", "command"}, {"track", 4}}),
                      QJsonObject{{"name", "Broken"}, {"quad", QJsonArray{1, 2}}}}
        .toVariantList();
}

TEST(TrackedOutlines, DrawsEveryCardWithAQuadAndLabelsWithTheirTooltips)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    hl::test::QmlWindow w;
    w.load(engine, "import QtQuick\nimport Hearthlark.Table\nRectangle { color: \"#3a3f4a\"\n  TrackedOutlines { objectName: \"outlines\"; anchors.fill: parent; cards: parent.cards }\n  property var cards: []\n}", QUrl("qrc:/tabletest/Outlines.qml"),
           {{"cards", board()}}, QSize(800, 450));
    const auto labels = hl::test::findItems(w.root, "trackedLabel");
    ASSERT_EQ(labels.size(), 4);
    QStringList texts;
    for (QQuickItem* label : labels)
        texts << label->property("modelData").toMap().value("text").toString();
    // Sorting keeps the comparison independent of the order in which the items are found.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Atraxa (commander)", "Opt", "Opt (under)", "Shock?"}));
    for (QQuickItem* label : labels) {
        const QVariantMap data = label->property("modelData").toMap();
        if (data.value("covered").toBool()) {
            EXPECT_EQ(data.value("tooltip"), "Opt is under another card");
        }
        // The card at 0.9 reaches the right edge with only 80 pixels of its own, so its long
        // commander label tests the upper limit.
        EXPECT_GE(data.value("x").toDouble(), 0);
        EXPECT_LE(data.value("x").toDouble() + data.value("width").toDouble(), 800);
    }
    // Under a real display server the outlines can be looked at: HEARTHLARK_GRAB_DIR=docs.
    if (const QString dir = qEnvironmentVariable("HEARTHLARK_GRAB_DIR"); !dir.isEmpty()) {
        const QImage image = w.window->grabWindow();
        EXPECT_TRUE(image.save(QDir(dir).filePath("tracked-outlines.png")));
    }
    hl::test::findItem(w.root, "outlines")->setProperty("showLabels", false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hl::test::findItems(w.root, "trackedLabel").isEmpty()) << "compact tiles hide the labels";
}

} // namespace
