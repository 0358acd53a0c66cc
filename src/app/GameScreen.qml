import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App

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
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0
                    Item {
                        id: mainArea
                        objectName: "mainArea"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                    Sidebar {
                        objectName: "sidebar"
                        visible: gameScreen.screen.sidebarOpen
                        Layout.preferredWidth: 360
                        Layout.fillHeight: true
                        screen: gameScreen.screen
                    }
                }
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
