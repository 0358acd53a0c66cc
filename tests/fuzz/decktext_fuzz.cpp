// Parses arbitrary bytes as decklist text (and looks for a deck link in them). The parser must
// never crash, and its result must keep its promises: entries named, trimmed and unique in any
// case, counts between 1 and the maximum, commanders being exactly the entries marked so.
#include "cards/decklink.h"
#include "cards/decktext.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hl::cards;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const ParsedDeck deck = DeckText::parse(text);
    QSet<QString> keys;
    QStringList commanders;
    for (const DeckEntry& entry : deck.entries) {
        if (entry.name.isEmpty() || entry.name != entry.name.trimmed())
            std::abort();
        if (entry.count < 1 || entry.count > DeckText::kMaxCount)
            std::abort();
        if (keys.contains(entry.name.toLower()))
            std::abort();
        keys.insert(entry.name.toLower());
        if (entry.commander)
            commanders.append(entry.name);
    }
    if (commanders != deck.commanders)
        std::abort();
    if (DeckText::parse(text).entries != deck.entries)
        std::abort();

    if (DeckText::deckName(text).isEmpty())
        std::abort();
    if (const auto link = DeckLink::recognize(text); link && link->id.isEmpty())
        std::abort();
    (void)DeckLink::isSingleAddress(text);
    return 0;
}
