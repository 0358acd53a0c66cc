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
