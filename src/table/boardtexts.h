/*
 * Supplies the wording for counters and virtual cards as static functions, some of them also
 * readable from QML as constant properties. Several texts are fragments that carry their own
 * spaces and punctuation, because callers such as counterAccessibleName and virtualCardDescription
 * join them by plain concatenation. Trimming or adding a space here therefore changes the joined
 * sentences.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// Every text of the card counters and virtual cards on the pictures.
class BoardTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString editCounter READ editCounter CONSTANT)
    Q_PROPERTY(QString counterType READ counterType CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString done READ done CONSTANT)
    Q_PROPERTY(QString decrease READ decrease CONSTANT)
    Q_PROPERTY(QString increase READ increase CONSTANT)

public:
    using QObject::QObject;

    // Counter chips.
    static QString counterWord() { return QStringLiteral(" counter"); }
    // Stands between the counter word and the label; the spaces on both sides belong to the text,
    // since the caller adds none.
    static QString on() { return QStringLiteral(" on "); }
    static QString valueSeparator() { return QStringLiteral(": "); }
    static QString counterHelp()
    {
        // CardCountersModel shows this as the second line of a chip's tooltip, below the
        // accessible name.
        return QStringLiteral(
            "Drag to move \u00b7 scroll to change \u00b7 click to edit \u00b7 drag off the video to remove");
    }

    // The counter editor.
    static QString editCounter() { return QStringLiteral("Edit counter"); }
    static QString counterType() { return QStringLiteral("Counter type"); }
    static QString label() { return QStringLiteral("Label"); }
    // CardCountersModel::selected() offers this for the kind "token" and labelPlaceholder() for
    // the others.
    static QString tokenPlaceholder() { return QStringLiteral("Token, e.g. Plant 0/1"); }
    static QString labelPlaceholder() { return QStringLiteral("Card or note (optional)"); }
    static QString remove() { return QStringLiteral("Remove"); }
    static QString done() { return QStringLiteral("Done"); }
    static QString decrease() { return QStringLiteral("decrease"); }
    static QString increase() { return QStringLiteral("increase"); }

    // Virtual cards.
    static QString copies(int count) { return QStringLiteral(" \u00d7%1").arg(count); }
    // Without the leading space of copies(), so that it can stand alone: 3 gives "×3". Neither
    // function checks the count; virtualCardDescription leaves copies() out for a single card.
    static QString badge(int count) { return QStringLiteral("\u00d7%1").arg(count); }
    static QString tappedSuffix() { return QStringLiteral(" (tapped)"); }
    static QString virtualCardPrefix() { return QStringLiteral("Virtual card: "); }
    static QString virtualCardHelp()
    {
        return QStringLiteral(
            "Virtual card \u00b7 drag to move \u00b7 click for tap, copies and more \u00b7 drag off the video to remove");
    }
    // Comes last in the menu title, directly after the name or the copies, hence the leading
    // space.
    static QString virtualCardSuffix() { return QStringLiteral(" (virtual card)"); }
    static QString tap() { return QStringLiteral("Tap"); }
    static QString untap() { return QStringLiteral("Untap"); }
    static QString addCopy() { return QStringLiteral("Add a copy"); }
    static QString removeCopy() { return QStringLiteral("Remove a copy"); }
    static QString readCard() { return QStringLiteral("Read the card"); }
    static QString removeFromBoard() { return QStringLiteral("Remove from the board"); }
};

} // namespace hl::table
