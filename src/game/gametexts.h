/*
 * Holds the wording of the shared game as constants, so the code that builds sentences only
 * chooses and joins pieces. The counter kinds form a compile-time table of key and label views,
 * while the other texts are QStrings that logsentences.cpp concatenates or places in styled runs.
 * The pieces depend on each other's spacing and brackets: " life ", "+3", " (by ", a name and ")"
 * become "A life +3 (by B)". When a piece changes, check the sentences that use it, because
 * several are shared between kinds of line.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Every text of the shared game that a player reads: card counter labels and the pieces of the
// log sentences. Sentence pieces carry their own spaces so that joining them needs none.
namespace hl::game::texts {

// Holds views rather than QStrings so that the table can be constexpr. A view does not own its
// text, so entries must point at storage that lasts as long as the program, as u"" literals do.
struct CardCounterKind {
    QStringView key;
    QStringView label;
};

// Card counter kinds in menu order. The minus sign of "−1/−1" is U+2212.
inline constexpr std::array<CardCounterKind, 11> kCardCounterKinds = {{
    {u"p1p1", u"+1/+1"},
    {u"m1m1", u"\u22121/\u22121"},
    {u"loyalty", u"Loyalty"},
    {u"charge", u"Charge"},
    {u"shield", u"Shield"},
    {u"stun", u"Stun"},
    {u"lore", u"Lore"},
    {u"time", u"Time"},
    {u"oil", u"Oil"},
    {u"token", u"Token"},
    {u"other", u"Other"},
}};

inline const QString kPlus = QStringLiteral("+");
// U+2212, not the ASCII hyphen that QString::number writes, so code that wants this sign has to
// format the absolute value and put the sign in front itself.
inline const QString kMinus = QStringLiteral("\u2212");
inline const QString kTimes = QStringLiteral("\u00d7");
inline const QString kSlash = QStringLiteral("/");

// Player names.
inline const QString kYouCapital = QStringLiteral("You");
inline const QString kYou = QStringLiteral("you");
inline const QString kSomeone = QStringLiteral("Someone");
// Has no closing bracket of its own; kClose must follow the name, as it must after the other
// pieces that end in an open bracket.
inline const QString kByOpen = QStringLiteral(" (by ");
inline const QString kClose = QStringLiteral(")");

// Counter lines.
inline const QString kLife = QStringLiteral(" life ");
inline const QString kPoison = QStringLiteral(" poison ");
// Written without spaces, as is kHealed, because the commander damage line puts kSpace on both
// sides of whichever verb it picks.
inline const QString kTook = QStringLiteral("took");
inline const QString kHealed = QStringLiteral("healed");
inline const QString kCommanderDamageFrom = QStringLiteral(" commander damage from ");
inline const QString kPossessive = QStringLiteral("'s ");
// Stands in, like kPartner, when the commander's real name cannot be found, giving "A's
// commander".
inline const QString kCommander = QStringLiteral("commander");
inline const QString kPartner = QStringLiteral("partner");
inline const QString kCommanderTax = QStringLiteral(" commander tax ");
inline const QString kSpace = QStringLiteral(" ");

// Game-wide lines.
inline const QString kTurn = QStringLiteral("Turn ");
inline const QString kDot = QStringLiteral(" \u00b7 ");
inline const QString kBecameMonarch = QStringLiteral(" became the monarch");
inline const QString kNoMonarch = QStringLiteral("No one is the monarch");
inline const QString kTookInitiative = QStringLiteral(" took the initiative");
inline const QString kNoInitiative = QStringLiteral("No one has the initiative");
inline const QString kItBecame = QStringLiteral("It became ");
inline const QString kDayCleared = QStringLiteral("Day/night cleared");
inline const QString kNewGame = QStringLiteral("New game");
// Follows the starting life and opens the bracket around the author: "New game · 40 life (A)".
inline const QString kLifeOpen = QStringLiteral(" life (");

// Card lines.
inline const QString kShowed = QStringLiteral(" showed ");
inline const QString kTo = QStringLiteral(" to ");
// Goes between items, while kListLast replaces it before the final item of a card list: "A, B and
// C".
inline const QString kListSeparator = QStringLiteral(", ");
inline const QString kListLast = QStringLiteral(" and ");
inline const QString kPrivately = QStringLiteral(" (privately)");
inline const QString kPlayed = QStringLiteral(" played ");
inline const QString kTapped = QStringLiteral("tapped");
inline const QString kUntapped = QStringLiteral("untapped");
inline const QString kExiled = QStringLiteral(" exiled ");
inline const QString kPut = QStringLiteral(" put ");
// Comes after the card list that kPut began, so the two wrap it: "A put X into the graveyard".
inline const QString kIntoGraveyard = QStringLiteral(" into the graveyard");
inline const QString kCorrected = QStringLiteral("corrected ");
inline const QString kNamedUnrecognized = QStringLiteral("named an unrecognized card: ");
// Has a leading space but no trailing one, so the count sits against the sign: "X ×2".
inline const QString kCountSeparator = QStringLiteral(" \u00d7");
inline const QString kMore = QStringLiteral(" more");
inline const QString kAnUnrecognizedCard = QStringLiteral("an unrecognized card");
inline const QString kUnrecognizedCards = QStringLiteral(" unrecognized cards");
inline const QString kPutVerb = QStringLiteral("put");
// Reads the same as kTook but serves the virtual card line, so rewording one leaves the other as
// it is.
inline const QString kTookVerb = QStringLiteral("took");
inline const QString kOnBoardVirtual = QStringLiteral(" on their board (virtual card)");
inline const QString kOffBoard = QStringLiteral(" off their board");

// Dice.
inline const QString kFlippedCoin = QStringLiteral(" flipped a coin: ");
inline const QString kHeads = QStringLiteral("heads");
inline const QString kTails = QStringLiteral("tails");
inline const QString kRolled = QStringLiteral(" rolled ");
inline const QString kDieD = QStringLiteral("d");
inline const QString kColon = QStringLiteral(": ");
// Joins the single results and kDiceEquals leads to the total: " rolled 3d6: 2 + 5 + 1 = 8".
inline const QString kDicePlus = QStringLiteral(" + ");
inline const QString kDiceEquals = QStringLiteral(" = ");
inline const QString kRolledA = QStringLiteral(" rolled a d");

// Seats and removal.
inline const QString kArrangedSeats = QStringLiteral(" arranged the seats");
inline const QString kSeatsShuffledOpen = QStringLiteral("Seat order shuffled (");
inline const QString kWasRemoved = QStringLiteral("was removed from the table");
inline const QString kByVote = QStringLiteral(" by vote");
inline const QString kVotedToRemove = QStringLiteral(" voted to remove ");
// The vote count, kOf, the number needed and kClose complete it: " from the table (2 of 3)".
inline const QString kFromTableOpen = QStringLiteral(" from the table (");
inline const QString kOf = QStringLiteral(" of ");

// The log list around the lines.
inline const QString kEmptyHint =
    QStringLiteral("Life changes, turns, rolls and the cards players show, play and tap "
                   "will appear here.");
inline const QString kAllHiddenHint =
    QStringLiteral("Only card tracking lines so far, and those are hidden.");
inline const QString kTrackingToggle = QStringLiteral("Card tracking");
inline const QString kTrackingHiddenOpen = QStringLiteral(" hidden (");
// Describes what switching would do, not the current state: this text is for when tracking lines
// are hidden, the next for when they are shown.
inline const QString kTrackingTooltipHiding =
    QStringLiteral("Show the cards tracking saw played and tapped");
inline const QString kTrackingTooltipShowing =
    QStringLiteral("Keep only life, damage, turns, rolls and what players show");
inline const QString kDeleteLine = QStringLiteral("Delete this line");
inline const QString kDeleteLineTooltip =
    QStringLiteral("Delete this line for everyone (and undo what it changed)");

} // namespace hl::game::texts
