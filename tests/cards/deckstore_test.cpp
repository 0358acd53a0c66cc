/*
 * Checks that DeckStore keeps the deck and the deck-only switch in a key-value store and reads
 * them back. New DeckStore objects over one MemoryKeyValueStore stand for separate runs of the
 * program, and damaged JSON is written straight into the store to see what survives loading.
 */
#include "cards/deckstore.h"

#include "core/keyvaluestore.h"
#include "core/settingkeys.h"

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::cards;

namespace {

// Fills each field the tests compare, so one lost in the JSON round trip breaks the equality
// check. The names are the cards plus the token, without the unknown one.
DeckList sampleDeck()
{
    DeckList deck;
    deck.name = "Goose & Friends";
    deck.source = DeckList::kSourceMoxfield;
    deck.url = "https://www.moxfield.com/decks/goose-Food_1";
    deck.cards = {{"Avenger of Zendikar", 1, true}, {"Forest", 12, false}};
    deck.commanders = {"Avenger of Zendikar"};
    deck.tokens = {"Plant"};
    deck.names = {"Avenger of Zendikar", "Forest", "Plant"};
    deck.unknown = {"Nope"};
    // Too large for 32 bits, yet small enough for a JSON double to hold exactly.
    deck.importedAt = 1'700'000'123'456;
    return deck;
}

} // namespace

TEST(DeckStore, KeepsTheDeckAndTheSwitchAcrossRuns)
{
    // Outlives the blocks below, so each new DeckStore can only know what the previous one wrote.
    MemoryKeyValueStore store;
    {
        DeckStore decks(store);
        EXPECT_FALSE(decks.deck());
        EXPECT_TRUE(decks.deckOnly());
        EXPECT_FALSE(decks.recognitionNames()) << "no deck, no limit";
        int changes = 0;
        Subscriptions subs;
        subs += decks.deckChanged.on([&changes] { ++changes; });
        decks.setDeck(sampleDeck());
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(*decks.recognitionNames(), sampleDeck().names);
    }
    {
        DeckStore decks(store);
        ASSERT_TRUE(decks.deck());
        EXPECT_EQ(*decks.deck(), sampleDeck());
        decks.setDeckOnly(false);
        // The deck is still stored; the switch alone lifts the limit.
        EXPECT_FALSE(decks.recognitionNames());
    }
    {
        DeckStore decks(store);
        EXPECT_FALSE(decks.deckOnly());
        decks.setDeck(std::nullopt);
        EXPECT_EQ(store.read(settings::kDeck), "null");
    }
}

TEST(DeckStore, StoredJsonHasTheDeckListFields)
{
    const QJsonObject json = sampleDeck().toJson();
    EXPECT_EQ(json.value("cards").toArray().at(0).toObject(),
              (QJsonObject{{"name", "Avenger of Zendikar"}, {"count", 1}, {"commander", true}}));
    // The key is written only for commanders, so its absence means false.
    EXPECT_FALSE(json.value("cards").toArray().at(1).toObject().contains("commander"));
    EXPECT_EQ(json.value("importedAt").toDouble(), 1'700'000'123'456.0);
    DeckList textDeck = sampleDeck();
    textDeck.url.clear();
    EXPECT_FALSE(textDeck.toJson().contains("url"));
}

TEST(DeckStore, DamagedSettingsReadAsNoDeckOrWithoutBadEntries)
{
    const struct {
        const char* stored;
        bool readable;
        int entries;
    } cases[] = {
        {"not json", false, 0},
        {"[1,2]", false, 0},
        {"\"deck\"", false, 0},
        {R"({"name":"X","cards":[{"name":"Sol Ring","count":1},{"name":"","count":2},{"count":3},{"name":"A","count":0},{"name":"B","count":"4"},{"name":"C","count":1e300}],"names":["a",1]})", true, 1},
    };
    // In the readable row only Sol Ring survives of six cards: the others have an empty or missing
    // name, or a count that is zero, text or far too large. The number among the names is dropped
    // as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MemoryKeyValueStore store;
        store.write(settings::kDeck, QString::fromUtf8(c.stored));
        DeckStore decks(store);
        ASSERT_EQ(decks.deck().has_value(), c.readable);
        if (c.readable) {
            EXPECT_EQ(decks.deck()->cards.size(), c.entries);
            EXPECT_EQ(decks.deck()->names, QStringList{"a"});
        }
    }
}
