/*
 * Checks the functions that read card JSON: splitting a card into faces, choosing its picture
 * address, naming it and building its shared form. Each test on the fixture class gets a fixture
 * server of its own, so expected picture addresses are built from that server's base address. The
 * display name test runs on hand-written objects and needs no server.
 */
#include "cards/cardrecord.h"

#include "cardtestsupport.h"
#include "support/cardfixtureserver.h"

#include <gtest/gtest.h>

using namespace hl::cards;

namespace {

class CardRecordTest : public ::testing::Test {
protected:
    hl::test::CardFixtureServer fixtures{hl::test::cardFixtures()};
};

} // namespace

TEST_F(CardRecordTest, FacesFlipOnlyWhenTheyHaveTheirOwnPictures)
{
    const QJsonObject delver = fixtures.card("Delver of Secrets");
    const QJsonObject fireIce = fixtures.card("Fire // Ice");
    const QJsonObject solRing = fixtures.card("Sol Ring");
    ASSERT_FALSE(delver.isEmpty());
    // Stops the test here on a wrong size, because the next line indexes the second face.
    ASSERT_EQ(cardFaces(delver).size(), 2);
    EXPECT_EQ(cardFaces(delver)[1].value("name").toString(), "Insectile Aberration");
    // A card whose faces have no pictures of their own counts as one face, and that face is the
    // whole record.
    EXPECT_EQ(cardFaces(fireIce), QList<QJsonObject>{fireIce});
    EXPECT_EQ(cardFaces(solRing), QList<QJsonObject>{solRing});
    EXPECT_EQ(cardFaces(QJsonObject{{"card_faces", "broken"}}).size(), 1);
}

TEST_F(CardRecordTest, PictureOfTheCardElseItsFirstFace)
{
    const QString base = fixtures.base();
    EXPECT_EQ(cardImage(fixtures.card("Sol Ring"), kImageSmall), base + "/images/small/sol-ring.png");
    EXPECT_EQ(cardImage(fixtures.card("Sol Ring")), base + "/images/normal/sol-ring.png");
    EXPECT_EQ(cardImage(fixtures.card("Delver of Secrets"), kImageLarge), base + "/images/large/delver-front.png");
    EXPECT_EQ(cardImage(fixtures.card("Food")), QString());
    // A picture entry that is a number yields an empty string and is not turned into "7".
    EXPECT_EQ(cardImage(QJsonObject{{"image_uris", QJsonObject{{"normal", 7}}}}), QString());
}

TEST(CardRecord, DisplayNameIsTheFaceWhenItDiffers)
{
    const struct {
        QJsonObject ref;
        const char* shown;
    } cases[] = {
        {{{"name", "Delver of Secrets // Insectile Aberration"}, {"face", "Insectile Aberration"}}, "Insectile Aberration"},
        {{{"name", "Sol Ring"}, {"face", "Sol Ring"}}, "Sol Ring"},
        {{{"name", "Sol Ring"}, {"face", QJsonValue::Null}}, "Sol Ring"},
        {{{"name", "Sol Ring"}, {"face", ""}}, "Sol Ring"},
        {{{"name", "Sol Ring"}}, "Sol Ring"},
    };
    // A face that is null, empty or absent falls back to the name.
    for (const auto& c : cases)
        EXPECT_EQ(displayName(c.ref), c.shown);
}

TEST_F(CardRecordTest, NamesAreTheFullNameThenTheFaces)
{
    EXPECT_EQ(cardNames(fixtures.card("Delver of Secrets")),
              (QStringList{"Delver of Secrets // Insectile Aberration", "Delver of Secrets", "Insectile Aberration"}));
    EXPECT_EQ(cardNames(fixtures.card("Sol Ring")), QStringList{"Sol Ring"});
}

TEST_F(CardRecordTest, CardToShareCarriesTheSmallPictureOrNull)
{
    EXPECT_EQ(cardToShare(fixtures.card("Delver of Secrets")),
              (QJsonObject{{"k", "card"}, {"name", "Delver of Secrets // Insectile Aberration"},
                           {"img", fixtures.base() + "/images/small/delver-front.png"},
                           {"scryfall", "b3a2c1d0-e9f8-4a7b-8c6d-5e4f3a2b1c15"}}));
    // An absent key would read as undefined, which differs from null, so the key itself must be
    // present.
    EXPECT_EQ(cardToShare(fixtures.card("Food")).value("img"), QJsonValue(QJsonValue::Null));
}
