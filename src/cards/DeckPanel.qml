pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Cards

// The "Deck" tab: the import form, or the imported deck's summary with the only-deck switch, the
// commanders and the cards. `commanders` asks the game screen to set the player's commanders;
// `imported` tells it a deck was stored (for its notice).
ColumnLayout {
    id: panel
    required property CardServices services
    property var ownCommanders: []
    signal commanders(var names)
    signal imported(string name, int differentCards)
    spacing: 10

    DeckPanelModel {
        id: deck
        objectName: "deckPanelModel"
        services: panel.services
        ownCommanders: panel.ownCommanders
        onCommandersRequested: (names) => panel.commanders(names)
        onImported: (name, differentCards) => panel.imported(name, differentCards)
    }

    // The import form; a file dropped anywhere on it is read as a decklist.
    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: form.implicitHeight
        visible: deck.formOpen

        ColumnLayout {
            id: form
            objectName: "deckForm"
            width: parent.width
            spacing: 10
            property real areaHeight: Math.max(150, 9 * area.font.pixelSize * 1.45 + area.topPadding + area.bottomPadding)

            HlLabel {
                objectName: "deckHint"
                Layout.fillWidth: true
                text: deck.hint
                dim: true
            }

            B.ScrollView {
                id: scroller
                Layout.fillWidth: true
                Layout.preferredHeight: form.areaHeight
                B.TextArea {
                    id: area
                    objectName: "deckText"
                    enabled: !deck.importing
                    text: deck.text
                    onTextChanged: if (text !== deck.text) deck.text = text
                    placeholderText: deck.placeholder
                    placeholderTextColor: Theme.textFaint
                    color: Theme.text
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.fontSizeSmall
                    wrapMode: TextEdit.NoWrap
                    selectByMouse: true
                    background: Rectangle {
                        radius: Theme.radius
                        color: Theme.surface1
                        border.color: area.activeFocus ? Theme.accent : Theme.border
                    }
                }
            }

            // Drag to make the text field taller or shorter.
            Rectangle {
                objectName: "deckTextGrip"
                Layout.alignment: Qt.AlignHCenter
                width: 36
                height: 6
                radius: 3
                color: Theme.border
                DragHandler {
                    target: null
                    yAxis.enabled: true
                    xAxis.enabled: false
                    property real startHeight: 0
                    onActiveChanged: if (active) startHeight = form.areaHeight
                    onTranslationChanged: form.areaHeight = Math.max(150, startHeight + translation.y)
                }
            }

            HlLabel {
                objectName: "moxfieldHint"
                Layout.fillWidth: true
                text: deck.moxfieldHint
                textFormat: Text.StyledText
                dim: true
                small: true
            }

            HlLabel {
                objectName: "deckError"
                Layout.fillWidth: true
                visible: deck.error !== ""
                text: deck.error
                color: Theme.danger
            }

            RowLayout {
                spacing: 8
                HlButton {
                    objectName: "importDeckButton"
                    primary: true
                    enabled: deck.canImport
                    text: deck.importButtonText
                    onClicked: deck.importDeck()
                }
                HlButton {
                    objectName: "cancelImportButton"
                    visible: deck.showCancel
                    enabled: !deck.importing
                    text: deck.cancelText
                    onClicked: deck.cancelReplace()
                }
            }
        }

        DropArea {
            objectName: "deckDrop"
            anchors.fill: parent
            enabled: deck.formOpen && !deck.importing
            onDropped: (drop) => {
                if (drop.hasUrls) {
                    deck.importFiles(drop.urls)
                    drop.accept()
                }
            }
        }
    }

    // The imported deck.
    ColumnLayout {
        objectName: "deckSummary"
        Layout.fillWidth: true
        visible: !deck.formOpen
        spacing: 10

        RowLayout {
            spacing: 8
            // A deck: three stacked cards.
            Item {
                width: 22
                height: 22
                Repeater {
                    model: 3
                    Rectangle {
                        required property int index
                        x: index * 3
                        y: 6 - index * 3
                        width: 12
                        height: 16
                        radius: 2
                        color: Theme.surface3
                        border.color: Theme.textDim
                    }
                }
            }
            HlLabel {
                objectName: "deckName"
                text: deck.deckName
                font.weight: Font.Bold
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Layout.maximumWidth: panel.width - 120
            }
            HlLabel {
                objectName: "deckSource"
                text: deck.deckSource
                dim: true
                small: true
            }
        }

        HlLabel {
            objectName: "deckSummaryLine"
            Layout.fillWidth: true
            text: deck.summary
            textFormat: Text.PlainText
        }

        HlCheckBox {
            objectName: "deckOnlyCheck"
            checked: deck.deckOnly
            onToggled: deck.deckOnly = checked
            text: deck.deckOnlyText
        }
        HlLabel {
            objectName: "deckOnlyHint"
            Layout.fillWidth: true
            text: deck.deckOnlyHint
            dim: true
            small: true
        }

        RowLayout {
            objectName: "deckCommanders"
            Layout.fillWidth: true
            visible: deck.hasCommanders
            spacing: 8
            HlLabel {
                objectName: "deckCommandersText"
                Layout.fillWidth: true
                text: deck.commandersText
                textFormat: Text.PlainText
                small: true
            }
            HlButton {
                objectName: "setCommandersButton"
                small: true
                enabled: !deck.commandersAreMine
                text: deck.setCommandersText
                onClicked: deck.setAsMyCommanders()
            }
        }

        HlButton {
            objectName: "deckCardsToggle"
            small: true
            text: (deck.cardsOpen ? "▾ " : "▸ ") + deck.cardsText
            onClicked: deck.toggleCards()
        }
        ListView {
            objectName: "deckCards"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(260, contentHeight)
            visible: deck.cardsOpen
            clip: true
            model: deck.entries
            boundsBehavior: Flickable.StopAtBounds
            B.ScrollBar.vertical: B.ScrollBar { }
            delegate: Row {
                id: entry
                required property string name
                required property string countText
                required property bool commander
                spacing: 0
                HlLabel { text: entry.countText; dim: true; wrapMode: Text.NoWrap; textFormat: Text.PlainText }
                HlLabel { text: entry.name; wrapMode: Text.NoWrap; textFormat: Text.PlainText }
                HlLabel { visible: entry.commander; text: deck.commanderMark; dim: true; wrapMode: Text.NoWrap }
            }
        }

        RowLayout {
            spacing: 8
            HlButton {
                objectName: "replaceDeckButton"
                text: deck.replaceText
                onClicked: deck.replaceDeck()
            }
            HlButton {
                id: remove
                objectName: "removeDeckButton"
                text: deck.removeText
                onClicked: deck.removeDeck()
                contentItem: Text {
                    text: remove.text
                    font: remove.font
                    color: Theme.danger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
