pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Cards

// The "Card lookup" tab: find any card or token by name, then show it to the table, to one
// player, or put it on the own board. The actions hand the loaded card object to the game screen.
ColumnLayout {
    id: panel
    required property CardServices services
    property var players: []
    signal share(var card)
    signal shareTo(var card, var player)
    signal addToBoard(var card)
    spacing: 12

    CardLookupModel {
        id: lookup
        objectName: "cardLookupModel"
        services: panel.services
        players: panel.players
        onShare: (card) => panel.share(card)
        onShareTo: (card, player) => panel.shareTo(card, player)
        onAddToBoard: (card) => panel.addToBoard(card)
    }

    CardSearchBox {
        objectName: "lookupSearch"
        Layout.fillWidth: true
        z: 1
        services: panel.services
        takeFocus: true
        includeExtras: true
        onPick: (name) => lookup.pick(name)
    }

    HlLabel {
        objectName: "lookupHint"
        Layout.fillWidth: true
        visible: !lookup.hasPick
        text: lookup.hint
        dim: true
    }

    HlLabel {
        objectName: "lookupError"
        Layout.fillWidth: true
        visible: lookup.loader.error !== ""
        text: lookup.loader.error
        color: Theme.danger
    }

    HlLabel {
        objectName: "lookupLoading"
        visible: lookup.loader.loading
        text: lookup.loadingText
        dim: true
    }

    ColumnLayout {
        objectName: "lookupCard"
        Layout.fillWidth: true
        visible: lookup.loader.loaded
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            HlButton {
                objectName: "showToTableButton"
                Layout.fillWidth: true
                primary: true
                text: lookup.showToTableText
                onClicked: lookup.showToTable()
            }
            ShowToMenu {
                objectName: "lookupShowTo"
                players: lookup.players
                onPick: (player) => lookup.showTo(player)
            }
        }

        HlButton {
            objectName: "addToBoardButton"
            text: lookup.addToBoardText
            toolTipText: lookup.addToBoardToolTip
            onClicked: lookup.putOnBoard()
        }

        CardView {
            objectName: "lookupCardView"
            Layout.fillWidth: true
            services: panel.services
            card: lookup.loader.card
        }
    }
}
