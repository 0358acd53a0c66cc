#pragma once

#include "cards/answer.h"
#include "cards/carddatabaseclient.h"
#include "cards/decklist.h"
#include "core/lifetime.h"

#include <QString>

#include <functional>

namespace hl {
class Clock;
}

namespace hl::cards {

class DeckServiceClient;

// Turns what the player pasted or dropped (a deck address or decklist text) into a DeckList:
// reads the deck, checks every name with the card database, and collects the canonical names,
// the tokens the cards make and the recognition vocabulary. Fails with the text the import form
// shows.
class DeckImporter {
public:
    using Progress = std::function<void(const QString& text)>;

    DeckImporter(CardDatabaseClient& cards, DeckServiceClient& services, const Clock& clock);

    // Progress texts arrive while the import runs; `done` comes after the call returned, never once
    // `context` (when given) is gone.
    void import(const QString& text, const QObject* context, Progress progress, Callback<DeckList> done);

    // The DeckList of read entries, given what the card database found for them.
    [[nodiscard]] static DeckList assemble(const QString& name, const QString& source, const QString& url,
                                           const ParsedDeck& deck, const CardsByNames& lookup, qint64 importedAt);

    // The part of a name before the first " // ": the front face of a double-faced card.
    [[nodiscard]] static QString frontName(const QString& name);

private:
    void check(const QString& name, const QString& source, const QString& url, const ParsedDeck& deck,
               const QObject* context, const Progress& progress, Callback<DeckList> done);

    CardDatabaseClient& m_cards;
    DeckServiceClient& m_services;
    const Clock& m_clock;
    Lifetime m_lifetime;
};

} // namespace hl::cards
