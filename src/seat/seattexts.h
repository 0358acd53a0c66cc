/*
 * Holds each text in an inline function, so C++ code calls it directly, and offers part of the
 * fixed ones to QML through a singleton. There a macro turns one function name into a constant
 * property and a static getter of the same name that forwards to the function, so renaming a
 * function also renames what QML binds to. Constant properties have no change signal, so an
 * exposed text must not vary while the program runs. Fixed texts without a macro line, such as
 * nameSeparator(), have no property in the singleton.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Every text of the player panel, the details popover and the mana badges. The fixed ones are
// also the QML singleton SeatTexts; texts with values are functions here, filled in by the model.
namespace hl::seat::texts {

inline QString loseLife() { return QStringLiteral("lose life"); }
inline QString gainLife() { return QStringLiteral("gain life"); }
// The 1 and 5 here and in gainLifeTip() repeat the sizes in StepKeys::stepOf() and have to change
// with them.
inline QString loseLifeTip() { return QStringLiteral("−1 (shift: −5)"); }
inline QString gainLifeTip() { return QStringLiteral("+1 (shift: +5)"); }
inline QString scrollToAdjust() { return QStringLiteral("Scroll to adjust"); }
inline QString poisonTip() { return QStringLiteral("Poison counters"); }
inline QString commanderDamageTip() { return QStringLiteral("Most commander damage from one commander"); }
inline QString taxTip() { return QStringLiteral("Commander tax"); }
inline QString detailsTip() { return QStringLiteral("Commander damage, poison, counters"); }
// QString::number() writes a whole double without decimals, so 3.0 gives "☠ 3"; from a million up
// it switches to exponent form.
inline QString poisonChip(double n) { return QStringLiteral("☠ ") + QString::number(n); }
inline QString commanderDamageChip(double n) { return QStringLiteral("⚔ ") + QString::number(n); }
// The plus sign is part of the text, so a tax of 0 still reads "+0".
inline QString taxChip(double mana) { return QStringLiteral("+") + QString::number(mana); }

inline QString decrease() { return QStringLiteral("decrease"); }
inline QString increase() { return QStringLiteral("increase"); }
inline QString close() { return QStringLiteral("Close"); }
// The name comes first, so an empty one leaves " details" with its leading space.
inline QString details(const QString& name) { return name + QStringLiteral(" details"); }

inline QString damageHeading() { return QStringLiteral("Commander damage taken"); }
inline QString noOpponents() { return QStringLiteral("No opponents yet."); }
inline QString partnerSuffix() { return QStringLiteral("partner"); }
// Carries its own spaces on both sides, so the parts it joins need none.
inline QString nameSeparator() { return QStringLiteral(" · "); }
inline QString damageHint() { return QStringLiteral("Commander damage also lowers life. 21 from one commander loses the game."); }
inline QString countersHeading() { return QStringLiteral("Counters"); }
inline QString poison() { return QStringLiteral("Poison"); }
inline QString taxHeading() { return QStringLiteral("Commander tax"); }
// Slot 0 is the commander; every other number, negative ones included, reads as the partner.
inline QString commanderSlot(int slot) { return slot == 0 ? QStringLiteral("Commander") : QStringLiteral("Partner"); }
// Starts with a space because it is meant to follow another text directly.
inline QString castsSuffix() { return QStringLiteral(" · casts"); }
// The braces around 2 are literal, as arg() replaces only %1: a total of 4 gives "Tax is 4 mana
// ({2} per previous cast)."
inline QString taxHint(double total) { return QStringLiteral("Tax is %1 mana ({2} per previous cast).").arg(total); }
inline QString designationsHeading() { return QStringLiteral("Designations"); }
inline QString makeMonarch() { return QStringLiteral("Make monarch"); }
inline QString removeMonarch() { return QStringLiteral("Remove monarch"); }
inline QString initiative() { return QStringLiteral("Initiative"); }
inline QString removeInitiative() { return QStringLiteral("Remove"); }
inline QString tableHeading() { return QStringLiteral("Table"); }
inline QString voteHint(const QString& name, qsizetype voters, int needed, const QString& names)
{
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of the
    // markers. Ann, 1, 2 and Bo give "Vote to remove Ann: 1 of 2 needed (Bo)."
    return QStringLiteral("Vote to remove %1: %2 of %3 needed (%4).").arg(name).arg(voters).arg(needed).arg(names);
}
inline QString someone() { return QStringLiteral("someone"); }
inline QString agreeRemove() { return QStringLiteral("Agree: remove them"); }
inline QString youVoted() { return QStringLiteral("You voted"); }
inline QString startVote() { return QStringLiteral("Start the vote"); }
inline QString cancel() { return QStringLiteral("Cancel"); }
inline QString removeFromTable() { return QStringLiteral("Remove from table…"); }
inline QString removeFromTableTip()
{
    return QStringLiteral("Start a vote to remove this player: a crashed app's ghost, or someone who shouldn't be here");
}
inline QString tableHint()
{
    return QStringLiteral("A majority of the other players carries it. The removed player's app is cut off and can't rejoin this game.");
}
inline QString ownCommanderHeading(qsizetype count)
{
    // The plural starts at two; a count of 0 gets the singular as well.
    return count > 1 ? QStringLiteral("Your commanders") : QStringLiteral("Your commander");
}
// Same wording as removeInitiative(), but a separate function, so one can change without the
// other.
inline QString removeCommander() { return QStringLiteral("Remove"); }
inline QString setCommander() { return QStringLiteral("Set your commander…"); }
inline QString addPartner() { return QStringLiteral("Add partner / background…"); }

// Commander badge tooltip lines.
inline QString commanderLine(const QString& name) { return QStringLiteral("Commander: ") + name; }
// An empty cost still yields the "Cost: " label, so leaving the line out is up to the caller.
inline QString costLine(const QString& cost) { return QStringLiteral("Cost: ") + cost; }
inline QString taxLine(double taxMana, double casts)
{
    // The braces stay in the result as mana notation. A tax of 4 after 2 casts reads "Commander
    // tax: +{4} (cast 2 times before)"; only exactly 1 cast takes "time", so 0 reads "0 times".
    return QStringLiteral("Commander tax: +{%1} (cast %2 %3 before)")
        .arg(taxMana)
        .arg(casts)
        .arg(casts == 1 ? QStringLiteral("time") : QStringLiteral("times"));
}

// Board mana badge lines.
inline QString manaAvailable(double total) { return QString::number(total) + QStringLiteral(" mana available from untapped permanents"); }
inline QString severalColours() { return QStringLiteral("A source that makes several colours counts toward each."); }
// Ends in a colon and a space, so whatever comes next can be appended as it is.
inline QString onTheTable() { return QStringLiteral("On the table: "); }
inline QString unrecognizedCard() { return QStringLiteral("unrecognized card"); }
inline QString tappedSuffix() { return QStringLiteral(" (tapped)"); }
inline QString nothingYet() { return QStringLiteral("nothing yet"); }
// Expects one upper-case letter, as the comparisons are exact and case-sensitive.
inline QString colourWord(const QString& letter)
{
    if (letter == u"W") return QStringLiteral("white");
    if (letter == u"U") return QStringLiteral("blue");
    if (letter == u"B") return QStringLiteral("black");
    if (letter == u"R") return QStringLiteral("red");
    if (letter == u"G") return QStringLiteral("green");
    // The fallback for everything else: "C", a lower-case "w" and an empty text all come out as
    // colorless.
    return QStringLiteral("colorless");
}

} // namespace hl::seat::texts

namespace hl::seat {

// The fixed texts for the views.
class SeatTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define HL_SEAT_TEXT(name) \
    Q_PROPERTY(QString name READ name CONSTANT) \
public: \
    static QString name() { return texts::name(); } \
private:

    HL_SEAT_TEXT(loseLife)
    HL_SEAT_TEXT(gainLife)
    HL_SEAT_TEXT(loseLifeTip)
    HL_SEAT_TEXT(gainLifeTip)
    HL_SEAT_TEXT(scrollToAdjust)
    HL_SEAT_TEXT(detailsTip)
    HL_SEAT_TEXT(decrease)
    HL_SEAT_TEXT(increase)
    HL_SEAT_TEXT(close)
    HL_SEAT_TEXT(damageHeading)
    HL_SEAT_TEXT(noOpponents)
    HL_SEAT_TEXT(damageHint)
    HL_SEAT_TEXT(countersHeading)
    HL_SEAT_TEXT(taxHeading)
    HL_SEAT_TEXT(designationsHeading)
    HL_SEAT_TEXT(tableHeading)
    HL_SEAT_TEXT(startVote)
    HL_SEAT_TEXT(cancel)
    HL_SEAT_TEXT(removeFromTable)
    HL_SEAT_TEXT(removeFromTableTip)
    HL_SEAT_TEXT(tableHint)
    HL_SEAT_TEXT(removeCommander)
#undef HL_SEAT_TEXT

public:
    using QObject::QObject;
};

} // namespace hl::seat
