import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen
import Hearthlark.Cards

// The sidebar: the game log, card lookup and the deck, one tab at a time.
Rectangle {
    id: sidebar
    required property GameScreenModel screen
    // The log view goes here.
    property Component logView: null
    color: Theme.surface1

    component Tab: B.TabButton {
        id: tab
        property string toolTipText: ""
        property bool dot: false
        hoverEnabled: true
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
        contentItem: Row {
            spacing: 6
            Text {
                text: tab.text
                font: tab.font
                color: tab.checked ? Theme.text : Theme.textDim
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                visible: tab.dot
                width: 7
                height: 7
                radius: 3.5
                color: Theme.ok
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            color: tab.checked ? Theme.surface2 : "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: tab.checked ? Theme.accent : "transparent"
            }
        }
        HlToolTip {
            target: tab
            text: tab.toolTipText
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        B.TabBar {
            id: tabs
            objectName: "sidebarTabs"
            Layout.fillWidth: true
            currentIndex: sidebar.screen.sidebarTab
            onCurrentIndexChanged: sidebar.screen.sidebarTab = currentIndex
            background: Rectangle { color: Theme.surface1 }
            Tab { objectName: "tabLog"; text: GameTexts.logTab }
            Tab { objectName: "tabLookup"; text: GameTexts.lookupTab }
            Tab {
                objectName: "tabDeck"
                text: GameTexts.deckTab
                toolTipText: GameTexts.deckTabTip
                dot: sidebar.screen.deckActive
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            currentIndex: tabs.currentIndex

            Loader {
                objectName: "logPlace"
                sourceComponent: sidebar.logView
            }
            Loader {
                objectName: "lookupPlace"
                // Made when first shown (its search field takes the focus then), kept afterwards.
                active: sidebar.screen.cardServices !== null && (tabs.currentIndex === 1 || item !== null)
                sourceComponent: B.ScrollView {
                    contentWidth: availableWidth
                    CardLookupPanel {
                        width: parent.width
                        services: sidebar.screen.cardServices
                        players: sidebar.screen.otherPlayers
                        onShare: (card) => sidebar.screen.showCard(card)
                        onShareTo: (card, player) => sidebar.screen.showCardTo(card, player)
                        onAddToBoard: (card) => sidebar.screen.addToBoard(card)
                    }
                }
            }
            Loader {
                objectName: "deckPlace"
                active: sidebar.screen.cardServices !== null && (tabs.currentIndex === 2 || item !== null)
                sourceComponent: B.ScrollView {
                    contentWidth: availableWidth
                    DeckPanel {
                        width: parent.width
                        services: sidebar.screen.cardServices
                        ownCommanders: sidebar.screen.ownCommanders
                        onCommanders: (names) => sidebar.screen.setCommanders(names)
                        onImported: (name, count) => sidebar.screen.deckImported(name, count)
                    }
                }
            }
        }
    }
}
