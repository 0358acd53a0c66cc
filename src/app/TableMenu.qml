import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// The game actions: first player, seats, tracked cards, day and night, and a new game. Every item
// but "New game…" closes the menu after acting; "New game…" unfolds the three starting lives in its
// place, and closing folds them back.
B.Popup {
    id: menu
    objectName: "tableMenu"
    required property GameScreenModel screen
    property bool newGameOpen: false
    signal arrangeSeats()

    padding: 4
    width: 240
    closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutsideParent
    onClosed: newGameOpen = false
    onOpened: column.children[0].forceActiveFocus()
    background: Rectangle {
        color: Theme.surface2
        radius: Theme.radiusSmall
        border.color: Theme.border
    }

    component Entry: B.ItemDelegate {
        id: entry
        property string toolTipText: ""
        property bool keepsOpen: false
        signal act()
        Layout.fillWidth: true
        implicitHeight: 32
        hoverEnabled: true
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        Accessible.role: Accessible.MenuItem
        contentItem: Text {
            text: entry.text
            font: entry.font
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: entry.down ? Theme.surface1 : (entry.hovered || entry.activeFocus ? Theme.surface3 : "transparent")
        }
        onClicked: {
            entry.act()
            if (!entry.keepsOpen)
                menu.close()
        }
        HlToolTip {
            target: entry
            text: entry.toolTipText
        }
    }
    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: Theme.border
    }

    contentItem: ColumnLayout {
        id: column
        spacing: 0
        Entry {
            objectName: "menuRandomFirst"
            text: GameTexts.randomFirstPlayer
            onAct: menu.screen.randomFirstPlayer()
        }
        Entry {
            objectName: "menuArrangeSeats"
            text: GameTexts.arrangeSeats
            onAct: menu.arrangeSeats()
        }
        Entry {
            objectName: "menuShuffleSeats"
            text: GameTexts.shuffleSeats
            onAct: menu.screen.randomizeSeats()
        }
        Separator {}
        Entry {
            objectName: "menuShowTracking"
            text: menu.screen.showTracking ? GameTexts.hideTracked : GameTexts.showTracked
            toolTipText: GameTexts.trackedTip
            onAct: menu.screen.showTracking = !menu.screen.showTracking
        }
        Separator {}
        Entry {
            objectName: "menuDayNight"
            text: menu.screen.dayMenuText
            onAct: menu.screen.advanceDayNight()
        }
        Entry {
            objectName: "menuClearDay"
            visible: menu.screen.day !== ""
            text: GameTexts.clearDayNight
            onAct: menu.screen.clearDayNight()
        }
        Separator {}
        Entry {
            objectName: "menuNewGame"
            visible: !menu.newGameOpen
            keepsOpen: true
            text: GameTexts.newGameMenu
            onAct: {
                menu.newGameOpen = true
                Qt.callLater(() => {
                    const first = newGameLives.itemAt(0)
                    if (first)
                        first.forceActiveFocus()
                })
            }
        }
        Repeater {
            id: newGameLives
            model: menu.newGameOpen ? [40, 30, 20] : []
            Entry {
                required property int modelData
                objectName: "menuNewGame" + modelData
                text: GameTexts.newGameAt.arg(modelData)
                onAct: menu.screen.newGame(modelData)
            }
        }
    }
}
