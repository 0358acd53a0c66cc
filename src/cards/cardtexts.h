#pragma once

#include <QString>

// Every text the card database client and the deck import produce, in one place. The views'
// own texts live with their view models.
namespace hl::cards::texts {

inline QString scryfallError(int status)
{
    return QStringLiteral("Scryfall error %1").arg(status);
}

inline QString readingDeckFrom(const QString& service)
{
    return QStringLiteral("Reading the deck from %1…").arg(service);
}
inline QString checkingCards(qsizetype count)
{
    return QStringLiteral("Checking %1 cards with Scryfall…").arg(count);
}
inline QString readingDecklist()
{
    return QStringLiteral("Reading the decklist…");
}

inline QString noArchidektDeck()
{
    return QStringLiteral("No Archidekt deck with that id (is it private?).");
}
inline QString archidektAnswered(int status)
{
    return QStringLiteral("Archidekt answered %1.").arg(status);
}
inline QString moxfieldRefuses()
{
    return QStringLiteral("Moxfield doesn't let apps read decks. In Moxfield, open the deck, choose Export, "
                          "copy the text and paste it here.");
}
inline QString couldNotReadDeck(const QString& message)
{
    return QStringLiteral("Couldn't read that deck from here (%1). Paste the deck's text export instead.").arg(message);
}
inline QString onlyDeckLinks()
{
    return QStringLiteral("Only Archidekt and Moxfield links are understood. Paste the decklist as text instead.");
}
inline QString noCardsFound()
{
    return QStringLiteral("No cards found. Paste a decklist with one card per line, like \"1 Sol Ring\".");
}

// Reasons a deck service's answer cannot be read; they end up inside couldNotReadDeck.
inline QString notADeck()
{
    return QStringLiteral("the answer is not a deck");
}
inline QString unreadableCard(qsizetype index)
{
    return QStringLiteral("card %1 of the answer cannot be read").arg(index + 1);
}

inline QString defaultDeckName()
{
    return QStringLiteral("My deck");
}

} // namespace hl::cards::texts
