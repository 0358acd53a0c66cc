pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App

// Stands where the game screen goes: the room joined and a way back to the lobby.
Rectangle {
    id: game
    objectName: "gameScreen"
    required property AppRootModel app
    color: Theme.bg

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        HlLabel {
            objectName: "gameRoom"
            text: AppTexts.gamePlaceholder.arg(game.app.room)
            font.pixelSize: Theme.fontSizeHeading
            Layout.alignment: Qt.AlignHCenter
        }
        HlButton {
            objectName: "leaveButton"
            text: AppTexts.leave
            Layout.alignment: Qt.AlignHCenter
            onClicked: game.app.leave()
        }
    }
}
