import QtQuick
import Hearthlark.App

// The lobby, or the game of the current join request. The game screen is loaded by address when a
// game opens, so the lobby's start does not load the table's views and their modules.
Item {
    id: root
    required property AppRootModel app

    Loader {
        id: screen
        objectName: "screen"
        anchors.fill: parent

        function show() {
            if (root.app.inGame)
                setSource(Qt.resolvedUrl("GameScreen.qml"), { app: root.app })
            else
                sourceComponent = lobbyComponent
        }
        Component.onCompleted: show()
        // A screen that cannot be made replaces everything by the error screen.
        onStatusChanged: {
            if (status === Loader.Error)
                root.app.fail(root.app.inGame ? "The game screen could not be created." : "The lobby could not be created.")
        }
    }
    Connections {
        target: root.app
        function onJoinChanged() { screen.show() }
    }
    Component {
        id: lobbyComponent
        LobbyView { app: root.app }
    }
}
