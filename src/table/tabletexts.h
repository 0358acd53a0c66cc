/*
 * Keeps the wording of the table's interface in one QML singleton, and builds the texts that need
 * a name, a number or a status when they are asked for. Wordings that QML binds to without
 * arguments are constant properties, while those with arguments are invokable functions. A
 * function with neither exposure can be called from C++ alone. The text functions are all static
 * and hold no state, so C++ callers need no instance.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// Every text the main area, the player tiles, the seat dialog and the table's menus show.
class TableTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString cameraOff READ cameraOff CONSTANT)
    Q_PROPERTY(QString disconnected READ disconnected CONSTANT)
    Q_PROPERTY(QString connecting READ connecting CONSTANT)
    Q_PROPERTY(QString identifyTooltip READ identifyTooltip CONSTANT)
    Q_PROPERTY(QString you READ you CONSTANT)
    Q_PROPERTY(QString monarch READ monarch CONSTANT)
    Q_PROPERTY(QString initiative READ initiative CONSTANT)
    Q_PROPERTY(QString out READ out CONSTANT)
    Q_PROPERTY(QString drawCard READ drawCard CONSTANT)
    Q_PROPERTY(QString drawCardTooltip READ drawCardTooltip CONSTANT)
    Q_PROPERTY(QString cancel READ cancel CONSTANT)
    Q_PROPERTY(QString areas READ areas CONSTANT)
    Q_PROPERTY(QString areasTooltip READ areasTooltip CONSTANT)
    Q_PROPERTY(QString rotateCamera READ rotateCamera CONSTANT)
    Q_PROPERTY(QString addCounter READ addCounter CONSTANT)
    Q_PROPERTY(QString addCounterTooltip READ addCounterTooltip CONSTANT)
    Q_PROPERTY(QString placingHint READ placingHint CONSTANT)
    Q_PROPERTY(QString drawingHint READ drawingHint CONSTANT)
    Q_PROPERTY(QString editingSeparator READ editingSeparator CONSTANT)
    Q_PROPERTY(QString escKey READ escKey CONSTANT)
    Q_PROPERTY(QString toCancel READ toCancel CONSTANT)
    Q_PROPERTY(QString whenDone READ whenDone CONSTANT)
    Q_PROPERTY(QString areaKind READ areaKind CONSTANT)
    Q_PROPERTY(QString areaKindTooltip READ areaKindTooltip CONSTANT)
    Q_PROPERTY(QString clearAreas READ clearAreas CONSTANT)
    Q_PROPERTY(QString clearAreasTooltip READ clearAreasTooltip CONSTANT)
    Q_PROPERTY(QString areasDone READ areasDone CONSTANT)
    Q_PROPERTY(QString removeArea READ removeArea CONSTANT)
    Q_PROPERTY(QString removeAreaTooltip READ removeAreaTooltip CONSTANT)
    Q_PROPERTY(QString untrack READ untrack CONSTANT)
    Q_PROPERTY(QString untrackTooltip READ untrackTooltip CONSTANT)
    Q_PROPERTY(QString arrangeSeats READ arrangeSeats CONSTANT)
    Q_PROPERTY(QString close READ close CONSTANT)
    Q_PROPERTY(QString seatsHint READ seatsHint CONSTANT)
    Q_PROPERTY(QString saveSeats READ saveSeats CONSTANT)

public:
    using QObject::QObject;

    // The getters behind CONSTANT properties must return the same text for the whole run: there is
    // no notify signal, so a binding would not pick up a changed wording.
    static QString cameraOff() { return QStringLiteral("Your camera is off"); }
    static QString disconnected() { return QStringLiteral("Disconnected"); }
    static QString connecting() { return QStringLiteral("Connecting\u2026"); }
    static QString identifyTooltip() { return QStringLiteral("Click a card to identify it"); }
    static QString you() { return QStringLiteral("(you)"); }
    static QString monarch() { return QStringLiteral("Monarch"); }
    static QString initiative() { return QStringLiteral("Initiative"); }
    static QString out() { return QStringLiteral("Out"); }
    // Neither a property nor invokable, so QML gets this text only through C++ code, such as a
    // model role. With 2 voters and 3 needed it gives "Vote to remove 2/3".
    static QString voteText(int voters, int needed)
    {
        return QStringLiteral("Vote to remove %1/%2").arg(voters).arg(needed);
    }
    // The longer form of voteText, taking the same two numbers in the same order, so both must be
    // given the same counts to agree. For "Ana", 2 and 3 it gives "Votes to remove Ana: 2 of 3
    // needed".
    static QString voteTooltip(const QString& name, int voters, int needed)
    {
        return QStringLiteral("Votes to remove %1: %2 of %3 needed").arg(name).arg(voters).arg(needed);
    }
    Q_INVOKABLE static QString spotlight(const QString& name) { return QStringLiteral("Spotlight %1").arg(name); }
    // The wording promises that the choice ends when the turn passes, which is the rule TableModel
    // states for its spotlight; the two have to change together.
    Q_INVOKABLE static QString spotlightTooltip(const QString& name)
    {
        return QStringLiteral("Show %1's camera big until the turn passes").arg(name);
    }
    static QString drawCard() { return QStringLiteral("Draw a card"); }
    static QString drawCardTooltip() { return QStringLiteral("Track a card the detector misses: drag a box around it"); }
    static QString cancel() { return QStringLiteral("Cancel"); }
    static QString areas() { return QStringLiteral("Areas"); }
    static QString areasTooltip()
    {
        return QStringLiteral(
            "Choose where tracking looks for cards: exclude things like a keyboard, or include just your play area");
    }
    static QString rotateCamera() { return QStringLiteral("Rotate camera"); }
    // Takes the rotation in force now, not the one a click would lead to: 90 gives "(now 90°)".
    // The number is shown as passed, without being wrapped into 0 to 359.
    Q_INVOKABLE static QString rotateTooltip(int degrees)
    {
        return QStringLiteral("Rotate your camera 90\u00b0 clockwise, so cards look upright to everyone (now %1\u00b0)")
            .arg(degrees);
    }
    // The tracking switch: `status` is the card tracker's status {state, cards, ms, reason}.
    Q_INVOKABLE static QString trackingLabel(bool on, const QVariantMap& status);
    // Unlike the fixed tooltips this one depends on its arguments, so a QML binding calls it again
    // when the switch or the status it passes changes. When tracking is unavailable the text is
    // the status's own reason, which is empty if the status has none.
    Q_INVOKABLE static QString trackingTooltip(bool on, const QVariantMap& status);
    static QString addCounter() { return QStringLiteral("Add counter"); }
    static QString addCounterTooltip() { return QStringLiteral("Put a counter on a card in this camera view"); }
    // The hint ends with its separator and a space, so that a key name can follow directly: joined
    // with escKey and toCancel it reads "Click a card to place a counter · Esc to cancel".
    // Trimming the string would run the parts together.
    static QString placingHint() { return QStringLiteral("Click a card to place a counter \u00b7 "); }
    static QString drawingHint() { return QStringLiteral("Drag a box around a card to track it \u00b7 "); }
    // The same separator that the two hints above carry at their end, on its own for a text that
    // does not include one.
    static QString editingSeparator() { return QStringLiteral(" \u00b7 "); }
    static QString escKey() { return QStringLiteral("Esc"); }
    // Starts with a space because it continues the key name: escKey and toCancel make "Esc to
    // cancel", and escKey and whenDone make "Esc when done".
    static QString toCancel() { return QStringLiteral(" to cancel"); }
    static QString whenDone() { return QStringLiteral(" when done"); }
    // The play areas' editing bar and boxes; the modes' own texts are in playareas.cpp.
    static QString areaKind() { return QStringLiteral("Kind of area to draw"); }
    static QString areaKindTooltip()
    {
        return QStringLiteral(
            "What the box you draw next means: things to ignore, your play area, or a zone of your table");
    }
    static QString clearAreas() { return QStringLiteral("Clear"); }
    static QString clearAreasTooltip()
    {
        return QStringLiteral("Remove every area, so tracking looks at the whole camera again");
    }
    static QString areasDone() { return QStringLiteral("Done"); }
    static QString removeArea() { return QStringLiteral("Remove this area"); }
    static QString removeAreaTooltip() { return QStringLiteral("Remove"); }
    static QString untrack() { return QStringLiteral("Untrack"); }
    static QString untrackTooltip()
    {
        return QStringLiteral("Stop tracking this: it isn't a card, or tracking keeps getting it wrong");
    }
    static QString unrecognizedCard() { return QStringLiteral("Unrecognized card"); }
    // Marks a name as uncertain, so "Sol Ring" becomes "Sol Ring?". An empty name would leave a
    // bare question mark; unrecognizedCard is the wording for a card without a name.
    static QString guessed(const QString& name) { return name + u'?'; }
    static QString arrangeSeats() { return QStringLiteral("Arrange seats"); }
    static QString close() { return QStringLiteral("Close"); }
    static QString seatsHint() { return QStringLiteral("Turns pass down this list, then back to the top."); }
    Q_INVOKABLE static QString moveUp(const QString& name) { return QStringLiteral("Move %1 up").arg(name); }
    Q_INVOKABLE static QString moveDown(const QString& name) { return QStringLiteral("Move %1 down").arg(name); }
    static QString saveSeats() { return QStringLiteral("Save seats"); }
};

} // namespace hl::table
