import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// Shown to a player the others voted off the table, above every other dialog.
B.Popup {
    id: notice
    signal back()
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 420
    modal: true
    z: 1000
    closePolicy: B.Popup.NoAutoClose
    padding: 24
    T.Overlay.modal: Rectangle { color: "#a0000000" }
    background: Rectangle {
        color: Theme.surface2
        radius: Theme.radius
        border.color: Theme.danger
    }

    contentItem: ColumnLayout {
        spacing: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: GameTexts.removedLabel
        HlLabel {
            text: GameTexts.removedHeading
            font.pixelSize: Theme.fontSizeLarge
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        HlLabel {
            text: GameTexts.removedText
            dim: true
            Layout.fillWidth: true
        }
        HlButton {
            objectName: "backToLobby"
            primary: true
            text: GameTexts.backToLobby
            Layout.alignment: Qt.AlignRight
            onClicked: notice.back()
        }
    }
}
