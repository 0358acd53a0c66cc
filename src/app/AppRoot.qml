import QtQuick
import Hearthlark.App

// The lobby, or the game of the current join request.
Item {
    id: root
    required property AppRootModel app

    Loader {
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: root.app.inGame ? gameComponent : lobbyComponent
        // A screen that cannot be made replaces everything by the error screen.
        onStatusChanged: {
            if (status === Loader.Error)
                root.app.fail(root.app.inGame ? "The game screen could not be created." : "The lobby could not be created.")
        }
    }
    Component {
        id: lobbyComponent
        LobbyView { app: root.app }
    }
    Component {
        id: gameComponent
        GameScreen { app: root.app }
    }
}
