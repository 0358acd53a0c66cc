// Reads arbitrary bytes as answers of the deck services and the card database: as a Moxfield deck
// (by the order-keeping JSON reader, which must agree with Qt's parser where both read the text),
// an Archidekt deck, a card (faces, pictures, mana) and a list of cards assembled into a DeckList.
// None of it may crash; every deck entry read must have a name and a positive count.
#include "cards/cardrecord.h"
#include "cards/deckimporter.h"
#include "cards/deckserviceclient.h"
#include "cards/jsonstreamreader.h"
#include "cards/manaanalysis.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace hl::cards;

void checkDeck(const std::variant<ServiceDeck, QString>& read)
{
    if (const auto* deck = std::get_if<ServiceDeck>(&read))
        for (const DeckEntry& entry : deck->deck.entries)
            if (entry.name.trimmed().isEmpty() || entry.count < 1)
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The Moxfield reader reads the bytes themselves, JSON or not.
    checkDeck(DeckServiceClient::readMoxfield(text));

    // Where both read the text, the order-keeping reader finds what Qt's parser finds.
    const auto value = hl::parseJsonText(text);
    JsonStreamReader stream(text);
    const std::optional<QJsonValue> streamed = stream.readValue();
    if (value && streamed && stream.atEnd() && *streamed != *value)
        std::abort();
    if (!value)
        return 0;

    checkDeck(DeckServiceClient::readArchidekt(*value));

    const QJsonObject card = value->toObject();
    if (cardFaces(card).isEmpty())
        std::abort();
    (void)cardImage(card);
    (void)displayName(card);
    ManaSummary sum;
    for (const QString& name : cardNames(card))
        if (const auto mana = manaOfCard(card, name)) {
            if (mana->colours.isEmpty() || mana->amount < 1)
                std::abort();
            sum.add(*mana);
        }
    (void)manaCountedCards(value->toArray());

    CardsByNames lookup;
    for (const QJsonValue& item : value->toArray())
        lookup.found.append(item.toObject());
    ParsedDeck deck;
    for (const QString& name : cardNames(card))
        deck.entries.append({name, 1, true});
    deck.commanders = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const DeckList list = DeckImporter::assemble(QStringLiteral("x"), DeckList::kSourceText, {}, deck, lookup, 0);
    if (list.commanders.size() > 2)
        std::abort();
    if (DeckList::fromJson(list.toJson()) != list)
        std::abort();
    return 0;
}
