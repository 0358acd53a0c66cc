/*
 * Gives QML its fixed strings through constant properties of a singleton, and C++ the same strings
 * through the static functions behind them. There is no state: a call returns a literal or, for
 * the camera check, asks the video texts. CONSTANT properties have no change signal, so a text
 * that varied at run time would leave its bindings stale.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::app {

// Every text the application root, the error screen and the lobby show, in one place.
class AppTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString tagline READ tagline CONSTANT)
    Q_PROPERTY(QString nameLabel READ nameLabel CONSTANT)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
    Q_PROPERTY(QString rejoinTooltip READ rejoinTooltip CONSTANT)
    Q_PROPERTY(QString createGame READ createGame CONSTANT)
    Q_PROPERTY(QString saveSamples READ saveSamples CONSTANT)
    Q_PROPERTY(QString saveSamplesHint READ saveSamplesHint CONSTANT)
    Q_PROPERTY(QString exportSamples READ exportSamples CONSTANT)
    Q_PROPERTY(QString clearSamples READ clearSamples CONSTANT)
    Q_PROPERTY(QString orJoinOne READ orJoinOne CONSTANT)
    Q_PROPERTY(QString codeLabel READ codeLabel CONSTANT)
    Q_PROPERTY(QString codePlaceholder READ codePlaceholder CONSTANT)
    Q_PROPERTY(QString joinGame READ joinGame CONSTANT)
    Q_PROPERTY(QString nameHint READ nameHint CONSTANT)
    Q_PROPERTY(QString advanced READ advanced CONSTANT)
    Q_PROPERTY(QString signalLabel READ signalLabel CONSTANT)
    Q_PROPERTY(QString signalHint READ signalHint CONSTANT)
    Q_PROPERTY(QString legalNotice READ legalNotice CONSTANT)
    Q_PROPERTY(QString errorHeading READ errorHeading CONSTANT)
    Q_PROPERTY(QString reload READ reload CONSTANT)
    Q_PROPERTY(QString leave READ leave CONSTANT)
    Q_PROPERTY(QString cameraCheck READ cameraCheck CONSTANT)

public:
    using QObject::QObject;

    // QStringLiteral lays the characters out at compile time, so returning these strings by value
    // copies no text.
    static QString productName() { return QStringLiteral("Hearthlark"); }
    static QString tagline() { return QStringLiteral("Paper Magic with friends, from home"); }
    static QString nameLabel() { return QStringLiteral("Your name"); }
    static QString namePlaceholder() { return QStringLiteral("e.g. Alex"); }
    // This piece, the next two and resetPrefix() have no Q_PROPERTY, so QML cannot read them; they
    // are for C++ code that joins them with other text. The spaces belong to the text: " Rejoin "
    // + "game " + "K7QM2X" reads " Rejoin game K7QM2X".
    static QString rejoinPrefix() { return QStringLiteral(" Rejoin "); }
    // Names no code, so the joined text reads " Rejoin your last game".
    static QString rejoinHidden() { return QStringLiteral("your last game"); }
    static QString rejoinGamePrefix() { return QStringLiteral("game "); }
    static QString rejoinTooltip()
    {
        return QStringLiteral("Back to your seat: life, counters and commander as you left them");
    }
    static QString createGame() { return QStringLiteral("Create a game"); }
    static QString orJoinOne() { return QStringLiteral("or join one"); }
    static QString codeLabel() { return QStringLiteral("Game code"); }
    // Only an example of a code's form; AppRootModel::joinAsTyped() normalizes what is really
    // entered.
    static QString codePlaceholder() { return QStringLiteral("K7QM2X"); }
    static QString joinGame() { return QStringLiteral("Join game"); }
    static QString nameHint() { return QStringLiteral("Enter a name to create or join a game."); }
    static QString advanced() { return QStringLiteral("Advanced"); }
    static QString signalLabel() { return QStringLiteral("Signaling server"); }
    // The trailing space separates the text a caller appends.
    static QString resetPrefix() { return QStringLiteral("Reset to "); }
    static QString signalHint()
    {
        return QStringLiteral("Only used to introduce players. Video and game state go directly between players.");
    }
    // The camera check's title, shown in its place until the media has started.
    static QString cameraCheck();
    static QString legalNotice()
    {
        // The notice holds a link and a line break as HTML, so a view has to render it as rich
        // text or the tags show. The pieces are joined by the compiler, which adds no spaces: each
        // one must end with its own.
        return QStringLiteral(
            "Hearthlark is unofficial Fan Content permitted under the "
            "<a href=\"https://company.wizards.com/en/legal/fancontentpolicy\">Fan Content Policy</a>. "
            "Not approved/endorsed by Wizards. Portions of the materials used are property of Wizards of "
            "the Coast.<br>\u00a9 Wizards of the Coast LLC.");
    }
    static QString saveSamples() { return QStringLiteral("Save recognition samples on this PC"); }
    static QString saveSamplesHint()
    {
        // The promise that nothing is sent describes GameScreenModel::keepSample(), which hands
        // samples to a store at a file path. Change the two together.
        return QStringLiteral("When you correct a card's name, or recognition is sure of one, the straightened card "
                              "picture and its name are kept here (nothing is sent anywhere). Export them now and then "
                              "to train better models.");
    }
    static QString exportSamples() { return QStringLiteral("Export"); }
    static QString clearSamples() { return QStringLiteral("Clear"); }
    static QString errorHeading() { return QStringLiteral("Something went wrong"); }
    static QString reload() { return QStringLiteral("Reload"); }
    static QString leave() { return QStringLiteral("Leave"); }
};

} // namespace hl::app
