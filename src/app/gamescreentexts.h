/*
 * Holds the fixed English wording of one screen as static functions of a stateless QML singleton.
 * QML reads it through constant properties, so a binding needs no change signal. Functions without
 * a property are out of QML's reach and serve C++ callers. Several texts are unfinished pieces:
 * some end in a space and are meant to be joined with a value, others hold %1 or %2 and are filled
 * with QString::arg. Their spacing and markers are therefore part of the contract with the
 * callers, and a reworded text has to keep them.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::app {

// Every text the game screen itself shows: the top bar, the table menu, the sidebar's tabs, the
// toasts of its actions and the removal notice.
class GameTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString copyCodeTip READ copyCodeTip CONSTANT)
    Q_PROPERTY(QString showCodeTip READ showCodeTip CONSTANT)
    Q_PROPERTY(QString hideCodeTip READ hideCodeTip CONSTANT)
    Q_PROPERTY(QString signalingTip READ signalingTip CONSTANT)
    Q_PROPERTY(QString turnPrefix READ turnPrefix CONSTANT)
    Q_PROPERTY(QString notStarted READ notStarted CONSTANT)
    Q_PROPERTY(QString endTurn READ endTurn CONSTANT)
    Q_PROPERTY(QString endTurnTip READ endTurnTip CONSTANT)
    Q_PROPERTY(QString passTurn READ passTurn CONSTANT)
    Q_PROPERTY(QString passTurnTip READ passTurnTip CONSTANT)
    Q_PROPERTY(QString randomFirstPlayer READ randomFirstPlayer CONSTANT)
    Q_PROPERTY(QString layoutGroup READ layoutGroup CONSTANT)
    Q_PROPERTY(QString spotlightTip READ spotlightTip CONSTANT)
    Q_PROPERTY(QString gridTip READ gridTip CONSTANT)
    Q_PROPERTY(QString pipTip READ pipTip CONSTANT)
    Q_PROPERTY(QString muteTip READ muteTip CONSTANT)
    Q_PROPERTY(QString unmuteTip READ unmuteTip CONSTANT)
    Q_PROPERTY(QString cameraOffTip READ cameraOffTip CONSTANT)
    Q_PROPERTY(QString cameraOnTip READ cameraOnTip CONSTANT)
    Q_PROPERTY(QString gameActionsTip READ gameActionsTip CONSTANT)
    Q_PROPERTY(QString sidebarTip READ sidebarTip CONSTANT)
    Q_PROPERTY(QString leave READ leave CONSTANT)
    Q_PROPERTY(QString arrangeSeats READ arrangeSeats CONSTANT)
    Q_PROPERTY(QString shuffleSeats READ shuffleSeats CONSTANT)
    Q_PROPERTY(QString hideTracked READ hideTracked CONSTANT)
    Q_PROPERTY(QString showTracked READ showTracked CONSTANT)
    Q_PROPERTY(QString trackedTip READ trackedTip CONSTANT)
    Q_PROPERTY(QString startDayNight READ startDayNight CONSTANT)
    Q_PROPERTY(QString makeIt READ makeIt CONSTANT)
    Q_PROPERTY(QString clearDayNight READ clearDayNight CONSTANT)
    Q_PROPERTY(QString newGameMenu READ newGameMenu CONSTANT)
    Q_PROPERTY(QString newGameAt READ newGameAt CONSTANT)
    Q_PROPERTY(QString logTab READ logTab CONSTANT)
    Q_PROPERTY(QString lookupTab READ lookupTab CONSTANT)
    Q_PROPERTY(QString deckTab READ deckTab CONSTANT)
    Q_PROPERTY(QString deckTabTip READ deckTabTip CONSTANT)
    Q_PROPERTY(QString undo READ undo CONSTANT)
    Q_PROPERTY(QString removedLabel READ removedLabel CONSTANT)
    Q_PROPERTY(QString removedHeading READ removedHeading CONSTANT)
    Q_PROPERTY(QString removedText READ removedText CONSTANT)
    Q_PROPERTY(QString backToLobby READ backToLobby CONSTANT)
    Q_PROPERTY(QString joining READ joining CONSTANT)
    Q_PROPERTY(QString rollDiceTip READ rollDiceTip CONSTANT)
    Q_PROPERTY(QString howMany READ howMany CONSTANT)
    Q_PROPERTY(QString fewerDice READ fewerDice CONSTANT)
    Q_PROPERTY(QString moreDice READ moreDice CONSTANT)
    Q_PROPERTY(QString flipCoin READ flipCoin CONSTANT)
    Q_PROPERTY(QString show3dDice READ show3dDice CONSTANT)

public:
    using QObject::QObject;

    // Static functions work as property getters too: the generated meta-object code calls them
    // through the instance, while C++ callers need no instance at all. QStringLiteral lays the
    // text out at compile time, so a call does not allocate for it.
    static QString copyCodeTip() { return QStringLiteral("Copy game code"); }
    static QString showCodeTip() { return QStringLiteral("Show the game code"); }
    static QString hideCodeTip() { return QStringLiteral("Hide the game code (for streaming)"); }
    // Fills a string with six bullets (U+2022). The count is fixed and takes nothing from the real
    // code, so the mask tells neither its characters nor its length.
    static QString hiddenCode() { return QString(6, QChar(0x2022)); }
    // The copy results come in pairs: the "Hidden" text is complete and never contains the code,
    // so it can be shown while the code is masked. The "Prefix" text expects the code behind it.
    static QString copiedHidden() { return QStringLiteral("Copied the game code"); }
    // The trailing space separates the code that is appended: with "AB12" the toast reads "Copied
    // game code AB12".
    static QString copiedPrefix() { return QStringLiteral("Copied game code "); }
    static QString copyFailedHidden() { return QStringLiteral("Couldn't copy the game code"); }
    // Unlike its hidden counterpart this says nothing of a failure; it only introduces the code,
    // as in "Game code: AB12", which leaves the player something to read or type.
    static QString copyFailedPrefix() { return QStringLiteral("Game code: "); }
    // Ends at the equals sign, so what is appended becomes the value of the "room" query item.
    // Characters reserved in URLs would have to be percent-encoded before they are appended.
    static QString gameLinkPrefix() { return QStringLiteral("hearthlark:?room="); }
    // Ends in a space like the prefixes, although its name calls it a tip, so it reads as complete
    // only with a value behind it.
    static QString signalingTip() { return QStringLiteral("Signaling: "); }
    // The turn number goes behind the space: for turn 3 the label reads "TURN 3".
    static QString turnPrefix() { return QStringLiteral("TURN "); }
    static QString yourTurn() { return QStringLiteral("Your turn"); }
    // A single em dash (U+2014), built from its code point, which stands in place of a player's
    // name.
    static QString nobody() { return QString(QChar(0x2014)); }
    static QString notStarted() { return QStringLiteral("Game not started"); }
    static QString endTurn() { return QStringLiteral("End turn"); }
    // Names the key in plain text only. Nothing in this class binds Space, so a changed shortcut
    // needs this wording changed with it.
    static QString endTurnTip() { return QStringLiteral("End your turn (Space)"); }
    static QString passTurn() { return QStringLiteral("Pass turn"); }
    static QString passTurnTip() { return QStringLiteral("Pass the turn to the next player"); }
    static QString randomFirstPlayer() { return QStringLiteral("Random first player"); }
    static QString layoutGroup() { return QStringLiteral("Camera layout"); }
    static QString spotlightTip() { return QStringLiteral("Spotlight: whoever's turn it is big, everyone else beside"); }
    static QString gridTip() { return QStringLiteral("Grid: everyone the same size"); }
    static QString pipTip()
    {
        return QStringLiteral("Picture in picture: whoever's turn it is big, everyone else in the corner");
    }
    static QString muteTip() { return QStringLiteral("Mute microphone"); }
    static QString unmuteTip() { return QStringLiteral("Unmute"); }
    static QString cameraOffTip() { return QStringLiteral("Turn camera off"); }
    static QString cameraOnTip() { return QStringLiteral("Turn camera on"); }
    static QString gameActionsTip() { return QStringLiteral("Game actions"); }
    static QString sidebarTip() { return QStringLiteral("Toggle sidebar"); }
    static QString leave() { return QStringLiteral("Leave"); }
    static QString arrangeSeats() { return QStringLiteral("Arrange seats\u2026"); }
    static QString shuffleSeats() { return QStringLiteral("Shuffle seat order"); }
    static QString hideTracked() { return QStringLiteral("Hide tracked cards"); }
    static QString showTracked() { return QStringLiteral("Show tracked cards"); }
    static QString trackedTip() { return QStringLiteral("Outlines and names of the cards each player's app tracks"); }
    static QString startDayNight() { return QStringLiteral("Start day/night"); }
    // Only the start of a menu entry: the trailing space is there for the word that completes it.
    static QString makeIt() { return QStringLiteral("Make it "); }
    static QString clearDayNight() { return QStringLiteral("Clear day/night"); }
    static QString newGameMenu() { return QStringLiteral("New game\u2026"); }
    // A template, also when read through its property: QML receives the raw %1 and has to call
    // arg() itself. With 40 it becomes "New game at 40 life".
    static QString newGameAt() { return QStringLiteral("New game at %1 life"); }
    static QString logTab() { return QStringLiteral("Game log"); }
    static QString lookupTab() { return QStringLiteral("Card lookup"); }
    static QString deckTab() { return QStringLiteral("Deck"); }
    static QString deckTabTip() { return QStringLiteral("Import your decklist so recognition only picks cards from it"); }
    static QString undo() { return QStringLiteral("Undo"); }
    static QString removedLabel() { return QStringLiteral("Removed from the table"); }
    static QString removedHeading() { return QStringLiteral("You were removed from the table"); }
    static QString removedText()
    {
        return QStringLiteral("The other players voted to remove you from this game. You can't rejoin it with this app.");
    }
    static QString backToLobby() { return QStringLiteral("Back to the lobby"); }
    static QString joining() { return QStringLiteral("Joining the table\u2026"); }
    static QString rollDiceTip() { return QStringLiteral("Roll dice"); }
    static QString howMany() { return QStringLiteral("How many"); }
    static QString fewerDice() { return QStringLiteral("Fewer dice"); }
    static QString moreDice() { return QStringLiteral("More dice"); }
    static QString flipCoin() { return QStringLiteral("Flip a coin"); }
    static QString show3dDice() { return QStringLiteral("Show 3D dice"); }

    // Toasts of the screen's actions.
    static QString showedToTable() { return QStringLiteral("Showed %1 to the table"); }
    // Fill both markers in one call, arg(a, b). Chained calls scan the text already inserted: with
    // "A%2" as the first value, a following arg("Bob") would give "Showed ABob to Bob only".
    static QString showedTo() { return QStringLiteral("Showed %1 to %2 only"); }
    static QString putOnBoard() { return QStringLiteral("Put %1 on your board"); }
    // As worded, %2 is the number of different cards, not the deck's size: four copies of one card
    // count once. Both values belong in one arg() call here too, since %1 may be free text.
    static QString imported() { return QStringLiteral("Imported %1: %2 different cards"); }
    // A prefix again, with the card's name expected behind the space.
    static QString yourCommander() { return QStringLiteral("Your commander: "); }
    // Worded apart from the next text because the effect differs: this one concerns the player's
    // own log, the other the log as a whole.
    static QString removedPrivate() { return QStringLiteral("Removed from your log"); }
    static QString deletedShared() { return QStringLiteral("Deleted from the log"); }
    static QString restored() { return QStringLiteral("Restored"); }
    static QString turnPassed() { return QStringLiteral("Turn passed"); }
};

} // namespace hl::app
