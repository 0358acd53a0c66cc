/*
 * Runs pasted text through DeckLink's two static checks. The first test walks a table and compares
 * the recognized service, deck id and address with the row's expectation; the second separates
 * text that is one web address and nothing else from text that merely contains one.
 */
#include "cards/decklink.h"

#include <gtest/gtest.h>

using namespace hl::cards;

TEST(DeckLink, RecognizesTheTwoDeckServices)
{
    using Kind = DeckLink::Kind;
    const struct {
        const char* text;
        std::optional<Kind> kind;
        // Stays empty in rows without a kind, where it is not compared.
        const char* id;
    } cases[] = {
        {"https://archidekt.com/decks/1234567/atraxa_superfriends", Kind::Archidekt, "1234567"},
        {"  https://www.ARCHIDEKT.com/decks/42  ", Kind::Archidekt, "42"},
        {"https://archidekt.com/api/decks/99/", Kind::Archidekt, "99"},
        {"archidekt.com/decks/7", Kind::Archidekt, "7"},
        {"https://archidekt.com/decks/abc", std::nullopt, ""},
        {"https://www.moxfield.com/decks/goose-Food_1", Kind::Moxfield, "goose-Food_1"},
        {"https://moxfield.com/decks/AbC123?tab=stats", Kind::Moxfield, "AbC123"},
        {"1 Sol Ring\nsee https://www.moxfield.com/decks/xyz here\n1 Island", Kind::Moxfield, "xyz"},
        {"https://moxfield.com/users/lark", std::nullopt, ""},
        {"https://example.com/decks/123", std::nullopt, ""},
        {"1 Sol Ring", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto link = DeckLink::recognize(QString::fromUtf8(c.text));
        // Stops the test on a mismatch, so the dereference of c.kind below only happens when the
        // row has one.
        ASSERT_EQ(link.has_value(), c.kind.has_value());
        if (!link)
            continue;
        EXPECT_EQ(link->kind, *c.kind);
        EXPECT_EQ(link->id, c.id);
        EXPECT_EQ(link->url, QString::fromUtf8(c.text).trimmed());
    }
}

TEST(DeckLink, TellsASingleAddressFromText)
{
    EXPECT_TRUE(DeckLink::isSingleAddress("  https://tappedout.net/mtg-decks/goose/ \n"));
    EXPECT_TRUE(DeckLink::isSingleAddress("HTTP://example.com"));
    EXPECT_FALSE(DeckLink::isSingleAddress("https://example.com/a\n1 Sol Ring"));
    EXPECT_FALSE(DeckLink::isSingleAddress("ftp://example.com/deck.txt"));
    EXPECT_FALSE(DeckLink::isSingleAddress("1 Sol Ring"));
}
