/*
 * Checks which line of text and which offers trackingSection builds for a selected card. Its
 * inputs are the tracked card's JSON if there is one, whether the picture is one's own, an
 * outline, a target card and a point. One table compares wording and order across these inputs,
 * and a second test looks inside the offers at the edit each carries and the toast shown on
 * success. The functions under test get plain values, so no tracker has to run.
 */
#include "recognition/tracker/trackingsection.h"

#include <gtest/gtest.h>

namespace hl::recognition {
namespace {

// Joins the offer texts in their order, so one string comparison covers their number, wording and
// sequence; a section without offers gives an empty string.
QString kinds(const TrackingSection& section)
{
    QStringList out;
    for (const TrackingOffer& o : section.offers)
        out << o.text;
    return out.join(" | ");
}

TEST(TrackingSection, OffersFollowWhatTrackingSeesWhosePictureAndTheTarget)
{
    const Quad outline{QPointF(0.1, 0.1), QPointF(0.2, 0.1), QPointF(0.2, 0.3), QPointF(0.1, 0.3)};
    const CardRef opt{"o1", "Opt", std::nullopt, "xln", "65"};
    // The third field holds the single face: offers and toasts say "Fire", not "Fire // Ice".
    const CardRef fire{"f1", "Fire // Ice", QString("Fire"), "apc", "128"};
    const QJsonObject named{{"name", "Opt"}, {"track", 4}, {"tapped", false}, {"manual", false}};
    // A null name with a guess shows as "Opt?", and naming it Opt is still offered, because a
    // guess does not count as the name.
    const QJsonObject manualTapped{{"name", QJsonValue::Null}, {"guess", "Opt"}, {"track", 5}, {"tapped", true}, {"manual", true}};
    const QJsonObject noTrack{{"name", "Opt"}};
    struct Case {
        std::optional<QJsonObject> tracked;
        bool mine;
        std::optional<Quad> outline;
        std::optional<CardRef> target;
        QString line;
        QString offers;
    };
    // Adding needs one's own picture, an outline and a target together; rows two to four each take
    // one away and lose the offer. Naming is dropped when the card already has the target's name,
    // stopping needs a track number, and the tap offer appears only in the row that is both one's
    // own and marked by hand.
    const std::vector<Case> cases{
        {std::nullopt, true, outline, opt, "Not tracked.", "Track as Opt"},
        {std::nullopt, false, outline, opt, "Not tracked.", ""},
        {std::nullopt, true, std::nullopt, opt, "Not tracked.", ""},
        {std::nullopt, true, outline, std::nullopt, "Not tracked.", ""},
        {named, false, outline, opt, "Tracked as <b>Opt</b>", "Stop tracking"},
        {named, false, outline, fire, "Tracked as <b>Opt</b>", "Call it Fire | Stop tracking"},
        {manualTapped, true, outline, opt, "Tracked as <b>Opt?</b> \u00b7 tapped \u00b7 marked by hand",
         "Call it Opt | Mark untapped | Stop tracking"},
        {manualTapped, false, outline, std::nullopt, "Tracked as <b>Opt?</b> \u00b7 tapped \u00b7 marked by hand",
         "Stop tracking"},
        {noTrack, true, outline, fire, "Tracked as <b>Opt</b>", "Call it Fire"},
        {QJsonObject{{"track", 1}}, true, outline, std::nullopt, "Tracked as <b>an unrecognized card</b>", "Stop tracking"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const TrackingSection s = trackingSection(c.tracked, c.mine, c.outline, c.target, QPointF(0.15, 0.2));
        EXPECT_EQ(s.line, c.line) << "case " << i;
        EXPECT_EQ(kinds(s), c.offers) << "case " << i;
    }
}

TEST(TrackingSection, EachOfferCarriesItsEditAndToast)
{
    const CardRef fire{"f1", "Fire // Ice", QString("Fire"), "apc", "128"};
    const QJsonObject manual{{"name", "Opt"}, {"track", 5}, {"tapped", false}, {"manual", true}};
    const TrackingSection s = trackingSection(manual, true, std::nullopt, fire, QPointF(0.15, 0.2));
    ASSERT_EQ(s.offers.size(), 3u);
    EXPECT_EQ(s.offers[0].edit.kind, TrackingEdit::Kind::Name);
    EXPECT_EQ(s.offers[0].edit.point, QPointF(0.15, 0.2));
    EXPECT_EQ(s.offers[0].edit.card, fire);
    EXPECT_EQ(s.offers[0].successToast, "Tracking will call it Fire");
    EXPECT_EQ(s.offers[0].tooltip, "Tracking will call this card Fire from now on, and correct the log");
    EXPECT_EQ(s.offers[1].edit.kind, TrackingEdit::Kind::Tap);
    // The edit carries the state to set, not the current one: the card is untapped, so the offer
    // sets tapped to true.
    EXPECT_TRUE(s.offers[1].edit.tapped);
    EXPECT_EQ(s.offers[1].successToast, "Marked tapped");
    EXPECT_EQ(s.offers[2].edit.track, 5);
    EXPECT_EQ(s.offers[2].successToast, "Stopped tracking Opt");
    // Without a name the toast falls back to "that card"; without a track number there is nothing
    // to remove and no offer comes back.
    EXPECT_EQ(removeOffer(QJsonObject{{"track", 2}})->successToast, "Stopped tracking that card");
    EXPECT_FALSE(removeOffer(QJsonObject{{"name", "Opt"}}));

    const Quad outline{QPointF(0.1, 0.1), QPointF(0.2, 0.1), QPointF(0.2, 0.3), QPointF(0.1, 0.3)};
    const TrackingSection add = trackingSection(std::nullopt, true, outline, fire, QPointF(0.15, 0.2));
    ASSERT_EQ(add.offers.size(), 1u);
    EXPECT_TRUE(add.offers[0].primary);
    EXPECT_EQ(add.offers[0].edit.kind, TrackingEdit::Kind::Add);
    EXPECT_EQ(add.offers[0].edit.quad, outline);
    EXPECT_EQ(add.offers[0].successToast, "Now tracking Fire");
}

} // namespace
} // namespace hl::recognition
