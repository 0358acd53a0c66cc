/*
 * Keeps the parsed deck in memory beside its stored JSON, so reads need no parsing and a change
 * reaches both copies before listeners hear of it.
 */
#include "cards/deckstore.h"

#include "core/settingkeys.h"

namespace hl::cards {

DeckStore::DeckStore(KeyValueStore& store)
    : m_deck(store, settings::kDeck), m_deckOnly(store, settings::kDeckOnly), m_deckList(DeckList::fromJson(m_deck.value()))
{
}

void DeckStore::setDeck(const std::optional<DeckList>& deck)
{
    m_deckList = deck;
    m_deck.set(deck ? QJsonValue(deck->toJson()) : QJsonValue(QJsonValue::Null));
    deckChanged.emit();
}

void DeckStore::setDeckOnly(bool on)
{
    // Setting the value it already has neither writes nor emits.
    if (on == deckOnly())
        return;
    m_deckOnly.set(on);
    deckOnlyChanged.emit(on);
}

std::optional<QStringList> DeckStore::recognitionNames() const
{
    if (!m_deckList || !deckOnly())
        return std::nullopt;
    return m_deckList->names;
}

} // namespace hl::cards
