/*
 * Builds the English texts shown to the user, as inline functions that can be included from
 * several source files without clashing. Fixed texts come straight from a literal, and the others
 * fill in numbers or names, choosing singular, plural or omitted parts where the wording depends
 * on them. Nothing is stored between calls, so a text that depends on a value has to be asked for
 * again when that value changes. Some texts quote or embed others from this header, and those
 * pairs have to be reworded together.
 */
#pragma once

#include <QString>
#include <QStringList>

// Every text the card database client and the deck import produce, in one place. The views'
// own texts live with their view models.
namespace hl::cards::texts {

// The status is shown as a bare number: 503 gives "Scryfall error 503".
inline QString scryfallError(int status)
{
    return QStringLiteral("Scryfall error %1").arg(status);
}

inline QString emptyCatalogue()
{
    return QStringLiteral("Scryfall sent no card names");
}

inline QString readingDeckFrom(const QString& service)
{
    return QStringLiteral("Reading the deck from %1…").arg(service);
}
// The deck importer passes the number of deck entries, not of copies: a line with 30 Islands
// counts as one.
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
// The message lands inside parentheses in the middle of a sentence, so a reason meant for it
// starts in lower case and has no full stop: "(the answer is not a deck)".
inline QString couldNotReadDeck(const QString& message)
{
    return QStringLiteral("Couldn't read that deck from here (%1). Paste the deck's text export instead.").arg(message);
}
// The importer gives this for a text that is a single address but not a recognized deck link.
inline QString onlyDeckLinks()
{
    return QStringLiteral("Only Archidekt and Moxfield links are understood. Paste the decklist as text instead.");
}
// Used for pasted text without entries and for a fetched deck that turns out to be empty.
inline QString noCardsFound()
{
    return QStringLiteral("No cards found. Paste a decklist with one card per line, like \"1 Sol Ring\".");
}

// Reasons a deck service's answer cannot be read; they end up inside couldNotReadDeck.
inline QString notADeck()
{
    return QStringLiteral("the answer is not a deck");
}
// The index counts from 0 and the text from 1, so index 0 is reported as "card 1".
inline QString unreadableCard(qsizetype index)
{
    return QStringLiteral("card %1 of the answer cannot be read").arg(index + 1);
}

// Stands in when a fetched deck has a blank name.
inline QString defaultDeckName()
{
    return QStringLiteral("My deck");
}

// Card views.
inline QString flip() { return QStringLiteral("Flip"); }
inline QString scryfall() { return QStringLiteral("Scryfall"); }
// The value stays text, so a loyalty that is not a plain number is shown as it is.
inline QString loyalty(const QString& value) { return QStringLiteral("Loyalty ") + value; }
inline QString searchPlaceholder() { return QStringLiteral("Search cards…"); }
inline QString showTo() { return QStringLiteral("Show to…"); }
inline QString showToTooltip() { return QStringLiteral("Show this card to one player only"); }
inline QString aloneTooltip() { return QStringLiteral("No one else is at the table"); }
inline QString lookupHint()
{
    // The quoted labels repeat showToTable(), showTo() and addToBoard(); rewording one of those
    // means changing it here too.
    return QStringLiteral("Look up any card or token by name. “Show to table” puts it in everyone's log, “Show to…” "
                          "shows it to one player only, and “Add to my board” puts a virtual copy on your camera for "
                          "everyone to see.");
}
inline QString loading() { return QStringLiteral("Loading…"); }
inline QString close() { return QStringLiteral("Close"); }
inline QString loadingCard(const QString& name) { return QStringLiteral("Loading ") + name + QStringLiteral("…"); }
inline QString showToTable() { return QStringLiteral("Show to table"); }
inline QString addToBoard() { return QStringLiteral("Add to my board"); }
inline QString addToBoardTooltip()
{
    return QStringLiteral("Put this card on your camera view as a virtual card: a token you don't have, a copy, a card "
                          "that isn't on your table");
}

// Deck panel.
inline QString deckHint()
{
    return QStringLiteral("Paste your decklist, or an Archidekt link, and recognition on your camera will only choose "
                          "between the cards in your deck (plus the tokens they make), so a card that isn't in your "
                          "deck can't be shown by mistake.");
}
inline QString deckPlaceholder()
{
    return QStringLiteral("https://archidekt.com/decks/…\n\nor one card per line:\n1 Sol Ring\n1 Arcane Signet\n…");
}
// Rich text: "Export" in bold.
inline QString moxfieldHint()
{
    // The <b> tags need a label that renders rich text; moxfieldRefuses() says much the same
    // without markup.
    return QStringLiteral("Moxfield doesn't let apps read decks: open your deck there, choose <b>Export</b>, copy the "
                          "text and paste it here. You can also drop a .txt file on this panel.");
}
inline QString importDeck() { return QStringLiteral("Import deck"); }
inline QString cancel() { return QStringLiteral("Cancel"); }
// "{size} cards, {entries} different[, {n} token(s) they make].[ {u} not found: a, b, c[…].]"
inline QString deckSummary(qint64 size, qsizetype entries, qsizetype tokens, const QStringList& unknown)
{
    // With size 100, 80 entries, 2 tokens and unknown names A, B, C and D the line becomes "100
    // cards, 80 different, 2 tokens they make. 4 not found: A, B, C….".
    QString line = QStringLiteral("%1 cards, %2 different").arg(size).arg(entries);
    // Left out at zero, and one token gets the singular: "1 token they make".
    if (tokens > 0)
        line += QStringLiteral(", %1 %2 they make").arg(tokens).arg(tokens == 1 ? QStringLiteral("token") : QStringLiteral("tokens"));
    line += u'.';
    // Names at most three unknown cards, with the ellipsis standing for the rest. The three values
    // go into a single arg() call, which fills all places in one pass, so a "%1" inside a card
    // name is not taken for a place to fill.
    if (!unknown.isEmpty())
        line += QStringLiteral(" %1 not found: %2%3.")
                    .arg(QString::number(unknown.size()), unknown.mid(0, 3).join(QStringLiteral(", ")),
                         unknown.size() > 3 ? QStringLiteral("…") : QString());
    return line;
}
inline QString onlyMyDeck() { return QStringLiteral("Only recognize cards from my deck"); }
inline QString onlyMyDeckHint(qsizetype names)
{
    return QStringLiteral("Card tracking and click-to-identify on your camera pick from these %1 names instead of "
                          "every card ever printed.")
        .arg(names);
}
inline QString commandersLine(const QStringList& names)
{
    // Two names give "Commanders: A + B", one gives "Commander: A". The plural is tied to exactly
    // two because the importer keeps no more than that.
    return QStringLiteral("Commander") + (names.size() == 2 ? QStringLiteral("s") : QString()) + QStringLiteral(": ")
        + names.join(QStringLiteral(" + "));
}
inline QString setAsMyCommander() { return QStringLiteral("Set as my commander"); }
inline QString setAsYours() { return QStringLiteral("✓ Set as yours"); }
inline QString cardsSection() { return QStringLiteral("Cards"); }
// 4 gives "4× " with the space that parts it from the name; 1 or less gives nothing, so a single
// copy shows just its name.
inline QString countPrefix(int count) { return count > 1 ? QStringLiteral("%1× ").arg(count) : QString(); }
// Brings its own leading space and dot, so it can directly follow a name.
inline QString commanderMark() { return QStringLiteral(" · commander"); }
inline QString replaceDeck() { return QStringLiteral("Replace deck…"); }
inline QString removeDeck() { return QStringLiteral("Remove"); }
// A dropped file that cannot be read as a decklist.
inline QString notATextFile() { return QStringLiteral("Only text files (.txt) can be dropped here."); }

} // namespace hl::cards::texts
