#pragma once

#include "cards/decklist.h"
#include "core/emitter.h"
#include "core/persistedsetting.h"

#include <QStringList>

#include <optional>

namespace hl {
class KeyValueStore;
}

namespace hl::cards {

// The imported deck and the only-deck switch, kept in the local store under `deck` and
// `deck-only`; local to this computer and never sent to other players. GUI thread only.
class DeckStore : public Emitter {
public:
    Event<> deckChanged;
    Event<bool> deckOnlyChanged;

    explicit DeckStore(KeyValueStore& store);

    // The stored deck; nothing when none was imported or the stored value cannot be read.
    [[nodiscard]] std::optional<DeckList> deck() const { return m_deckList; }
    // Replaces the stored deck; nothing removes it.
    void setDeck(const std::optional<DeckList>& deck);

    [[nodiscard]] bool deckOnly() const { return m_deckOnly.flag(); }
    void setDeckOnly(bool on);

    // The names recognition may choose from: the deck's `names` while the switch is on and a deck
    // is stored, else nothing (no limit).
    [[nodiscard]] std::optional<QStringList> recognitionNames() const;

private:
    PersistedSetting m_deck;
    PersistedSetting m_deckOnly;
    std::optional<DeckList> m_deckList;
};

} // namespace hl::cards
