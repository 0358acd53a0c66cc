#include "recognition/tracker/trackedlabels.h"

#include "core/json.h"

#include <gtest/gtest.h>

namespace hl::recognition {
namespace {

// A tracked card whose normalized quad is an upright w x h box at (x, y).
QJsonObject card(double x, double y, double w, double h, QJsonObject fields = {})
{
    fields.insert("quad", QJsonArray{QJsonArray{x, y}, QJsonArray{x + w, y}, QJsonArray{x + w, y + h}, QJsonArray{x, y + h}});
    return fields;
}

TEST(TrackedLabels, TextsSayNameGuessCoverAndZone)
{
    const std::vector<std::pair<QJsonObject, QString>> cases{
        {{{"name", "Opt"}}, "Opt"},
        {{{"name", QJsonValue::Null}, {"guess", "Opt"}}, "Opt?"},
        {{{"name", QJsonValue::Null}, {"guess", QJsonValue::Null}}, "?"},
        {{{"name", "Opt"}, {"covered", true}, {"zone", "graveyard"}}, "Opt (under)"},
        {{{"name", "Opt"}, {"zone", "graveyard"}}, "Opt (graveyard)"},
        {{{"name", "Atraxa"}, {"zone", "command"}}, "Atraxa (commander)"},
        {{{"guess", "Opt"}, {"zone", "exile"}}, "Opt? (exile)"},
    };
    for (const auto& [c, text] : cases)
        EXPECT_EQ(trackedLabelText(c), text) << jsonText(c).toStdString();
    EXPECT_DOUBLE_EQ(labelWidth("Opt"), 14 + 6.2 * 3);
    EXPECT_DOUBLE_EQ(labelWidth(QString(40, 'x')), 180);
}

TEST(TrackedLabels, PlacementAvoidsEarlierLabelsAndSkipsTinyCards)
{
    // A 1000 x 500 frame. Card A at (100, 100) 80 x 110 px; card B just below its top edge.
    const QJsonArray cards{
        card(0.3, 0.24, 0.08, 0.22, {{"name", "Second"}}), // top at y 120
        card(0.1, 0.2, 0.08, 0.22, {{"name", "First"}}),   // top at y 100
        card(0.6, 0.2, 0.03, 0.06, {{"name", "Tiny"}}),    // 30 x 30 px: no label
        card(0.3, 0.25, 0.08, 0.22, {{"name", "Under"}, {"covered", true}}),
        card(0.0, 0.0, 0.08, 0.22, {{"name", "Corner"}}),  // above would leave the frame
    };
    const auto labels = placeLabels(cards, 1000, 500);
    ASSERT_EQ(labels.size(), 4u);
    // Uncovered first, topmost first: Corner (y 0), First (y 100), Second (y 120), then Under.
    EXPECT_EQ(labels[0].text, "Corner");
    EXPECT_EQ(labels[0].rect.topLeft(), QPointF(0, 0)) << "clamped into the frame";
    EXPECT_EQ(labels[1].text, "First");
    EXPECT_EQ(labels[1].rect.topLeft(), QPointF(98, 100 - 3 - 18));
    EXPECT_EQ(labels[2].text, "Second");
    EXPECT_EQ(labels[2].rect.topLeft(), QPointF(298, 120 - 3 - 18)) << "no overlap: B's spans differ";
    EXPECT_EQ(labels[3].text, "Under (under)");
    // Above its top collides with Second's label (5 px apart); just inside its top is free.
    EXPECT_EQ(labels[3].rect.topLeft(), QPointF(302, 125 + 3));
}

TEST(TrackedLabels, WhenEverySpotIsTakenTheFirstIsUsed)
{
    QJsonArray cards;
    for (int i = 0; i < 9; ++i)
        cards.append(card(0.1, 0.2, 0.08, 0.22, {{"name", QString("Card %1").arg(i)}}));
    const auto labels = placeLabels(cards, 1000, 500);
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels[8].rect.topLeft(), labels[0].rect.topLeft());
}

} // namespace
} // namespace hl::recognition
