import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen
import Hearthlark.Cards
import Hearthlark.Dice
import Hearthlark.GameLog
import Hearthlark.Recognition
import Hearthlark.Table

// The table: the top bar, the players' pictures, the sidebar, and the screen's overlays.
Rectangle {
    id: gameScreen
    objectName: "gameScreen"
    required property AppRootModel app
    readonly property GameScreenModel screen: app.game
    color: Theme.bg

    SpaceKeyFilter {
        window: gameScreen.Window.window
        enabled: gameScreen.screen !== null && gameScreen.screen.myTurn && !gameScreen.screen.kicked
        onPressed: gameScreen.screen.passTurnByKey()
    }

    Loader {
        anchors.fill: parent
        // Nothing shows until the table's services exist.
        active: gameScreen.screen !== null && gameScreen.screen.ready
        sourceComponent: Item {
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                TopBar {
                    objectName: "topBar"
                    Layout.fillWidth: true
                    screen: gameScreen.screen
                    onArrangeSeats: {
                        if (seatDialog.item)
                            seatDialog.item.open()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0
                    MainArea {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        table: gameScreen.screen.table
                        cardServices: gameScreen.screen.cardServices
                        ownAreas: gameScreen.screen.ownAreas
                        identifyMark: gameScreen.screen.identifyMark ?? null
                        ownCanDraw: gameScreen.screen.trackCards
                        ownTracking: ({
                            on: gameScreen.screen.trackCards,
                            status: gameScreen.screen.trackingStatus,
                            toggle: () => { gameScreen.screen.trackCards = !gameScreen.screen.trackCards }
                        })
                        ownRotate: ({
                            degrees: gameScreen.screen.cameraRotation,
                            turn: () => gameScreen.screen.rotateCamera()
                        })
                    }
                    Sidebar {
                        objectName: "sidebar"
                        visible: gameScreen.screen.sidebarOpen
                        Layout.preferredWidth: 360
                        Layout.fillHeight: true
                        screen: gameScreen.screen
                        logView: Component {
                            GameLogView { logModel: gameScreen.screen.log }
                        }
                    }
                }
            }

            IdentifyPanel {
                objectName: "identifyPanel"
                model: gameScreen.screen.identifyPanel
                anchors.top: parent.top
                anchors.topMargin: 64
                anchors.right: parent.right
                anchors.rightMargin: gameScreen.screen.sidebarOpen ? 356 : 16
                maxHeight: parent.height - 80
                z: 40
            }

            Loader {
                id: seatDialog
                active: gameScreen.screen.table !== null
                sourceComponent: Component {
                    SeatDialog { table: gameScreen.screen.table }
                }
            }
            Loader {
                anchors.fill: parent
                active: gameScreen.screen.cardWindow !== null
                z: 60
                sourceComponent: Component {
                    CardWindow { model: gameScreen.screen.cardWindow }
                }
            }

            DiceOverlay {
                anchors.fill: parent
                z: 40
                model: gameScreen.screen.dice
            }

            StatusToast {
                objectName: "statusToast"
                toast: gameScreen.screen.toast
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                z: 50
            }
        }
    }

    RemovalNotice {
        objectName: "removalNotice"
        visible: gameScreen.screen !== null && gameScreen.screen.kicked
        onBack: gameScreen.screen.backToLobby()
    }
}
