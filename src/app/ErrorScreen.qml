pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App

// Shown in place of everything when a view failed: the message and a way to start the interface again.
Rectangle {
    id: screen
    property string message: ""
    signal reloadRequested()
    color: Theme.bg

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(520, screen.width - 48)
        height: column.implicitHeight + 48
        radius: Theme.radius
        color: Theme.surface1
        border.color: Theme.border

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16
            HlLabel {
                text: AppTexts.errorHeading
                font.pixelSize: Theme.fontSizeHeading - 4
                font.weight: Font.DemiBold
                Layout.fillWidth: true
            }
            Text {
                objectName: "errorMessage"
                text: screen.message
                color: Theme.textDim
                font.family: Theme.monoFamily
                font.pixelSize: Theme.fontSizeSmall
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                Layout.fillWidth: true
            }
            HlButton {
                objectName: "reloadButton"
                text: AppTexts.reload
                primary: true
                onClicked: screen.reloadRequested()
            }
        }
    }
}
