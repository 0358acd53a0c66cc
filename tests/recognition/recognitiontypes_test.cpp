/*
 * Checks the JSON form of the recognition types in both directions: values are written with
 * toJson(), turned into bytes and parsed back, and what returns must equal what was sent. Statuses
 * are also compared with their exact text. For tracking edits and play areas the stress is on
 * refusal: the parsers return an empty optional when a field is absent, has the wrong type or
 * holds an impossible value, so callers must test the result before using it.
 */
#include "recognition/worker/recognitiontypes.h"

#include "core/json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace hl::recognition {
namespace {

CardRef bolt()
{
    // A card without the optional third field. The second candidate below sets it, so both forms
    // go over the wire.
    return {"c1", "Lightning Bolt", std::nullopt, "m10", "146"};
}

TEST(RecognitionTypes, IdentifyResultsSurviveTheWire)
{
    IdentifyResult r;
    r.quad = {QPointF(0.1, 0.2), QPointF(0.3, 0.2), QPointF(0.3, 0.6), QPointF(0.1, 0.6)};
    // The three candidates differ where a field could get lost: the optional absent, the optional
    // present, and a card with an empty id whose last flag is true.
    r.candidates = {{bolt(), 0.31}, {{"c2", "Fire // Ice", QString("Fire"), "apc", "128"}, 0.2},
                    {{"", "Counterspell", std::nullopt, "", ""}, 0.9, true}};
    r.margin = 0.11;
    r.confident = true;
    r.finder = Finder::Classical;
    r.timing = {4, 9, 1};
    r.backend = "CPU";
    r.modelVersion = "demo-1";
    // Going through bytes, not just a QJsonObject, also tests that the numbers survive being
    // written as text: 0.31 must come back as exactly the same double.
    const auto text = jsonBytes(toJson(r));
    const auto back = identifyResultFromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
}

TEST(RecognitionTypes, StatusesCarryOnlyTheirOwnFields)
{
    // The keys stand in alphabetical order because QJsonObject keeps them sorted, and the texts
    // are compared byte by byte. Unknown progress is written as null and not left out.
    const std::vector<std::pair<RecognitionStatus, QByteArray>> cases{
        {RecognitionStatus::idle(), R"({"state":"idle"})"},
        {RecognitionStatus::loading(std::nullopt, "Checking for recognition models"),
         R"({"detail":"Checking for recognition models","progress":null,"state":"loading"})"},
        {RecognitionStatus::loading(0.5, "Downloading card index"),
         R"({"detail":"Downloading card index","progress":0.5,"state":"loading"})"},
        {RecognitionStatus::ready("CPU", "v2", 2000, true),
         R"({"backend":"CPU","cards":2000,"detector":true,"state":"ready","version":"v2"})"},
        {RecognitionStatus::unavailable("No models"), R"({"reason":"No models","state":"unavailable"})"},
        {RecognitionStatus::error("boom"), R"({"reason":"boom","state":"error"})"},
    };
    for (const auto& [status, json] : cases) {
        EXPECT_EQ(jsonBytes(toJson(status)), json);
        EXPECT_EQ(recognitionStatusFromJson(QJsonDocument::fromJson(json).object()), status) << json.constData();
    }
}

TEST(RecognitionTypes, EditsFromPeersAreCheckedFieldByField)
{
    // Each refused edit is close to an accepted one: a point with one number, a quad with three
    // corners, a track number sent as a string.
    const std::vector<std::pair<QByteArray, bool>> cases{
        {R"({"kind":"name","point":[0.5,0.5],"card":{"id":"c1","name":"Lightning Bolt"}})", true},
        {R"({"kind":"name","point":[0.5],"card":{"id":"c1","name":"Lightning Bolt"}})", false},
        {R"({"kind":"name","point":[0.5,0.5]})", false},
        {R"({"kind":"add","quad":[[0,0],[1,0],[1,1],[0,1]],"card":{"id":"c1","name":"X"}})", true},
        {R"({"kind":"add","quad":[[0,0],[1,0],[1,1]],"card":{"id":"c1","name":"X"}})", false},
        {R"({"kind":"tap","track":3,"tapped":true})", true},
        {R"({"kind":"tap","track":"3","tapped":true})", false},
        {R"({"kind":"remove","track":3})", true},
        {R"({"kind":"remove"})", false},
        {R"({"kind":"explode","track":3})", false},
        {R"([1,2,3])", false},
    };
    for (const auto& [json, ok] : cases) {
        const auto doc = QJsonDocument::fromJson(json);
        // The array case must reach the parser as an array. Taking doc.object() there would give
        // an empty object and test something else.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        const auto edit = trackingEditFromJson(value);
        EXPECT_EQ(edit.has_value(), ok) << json.constData();
        if (edit) {
            // An accepted edit must also survive being written and read again.
            EXPECT_EQ(trackingEditFromJson(toJson(*edit)), edit) << json.constData();
        }
    }
}

TEST(RecognitionTypes, PlayAreasNeedAKnownModeAndAnOrderedRect)
{
    // The rect is left, top, right, bottom, not a position with a size: 0.1 to 0.3 is a width of
    // 0.2. That is why 0.3 to 0.1 below is refused as out of order.
    EXPECT_EQ(playAreaFromJson(QJsonObject{{"mode", "graveyard"}, {"rect", QJsonArray{0.1, 0.2, 0.3, 0.4}}}),
              (PlayArea{PlayArea::Mode::Graveyard, QRectF(QPointF(0.1, 0.2), QPointF(0.3, 0.4))}));
    EXPECT_FALSE(playAreaFromJson(QJsonObject{{"mode", "hand"}, {"rect", QJsonArray{0.1, 0.2, 0.3, 0.4}}}));
    EXPECT_FALSE(playAreaFromJson(QJsonObject{{"mode", "exile"}, {"rect", QJsonArray{0.3, 0.2, 0.1, 0.4}}}));
    EXPECT_FALSE(playAreaFromJson(QJsonObject{{"mode", "exile"}, {"rect", QJsonArray{0.1, 0.2, 0.3}}}));
}

} // namespace
} // namespace hl::recognition
