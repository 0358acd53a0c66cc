import QtQuick
import Hearthlark.Ui

// A key name drawn as a key cap, inside a line of text.
Rectangle {
    id: cap
    property alias text: label.text
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Theme.surface3
    border.color: Theme.border
    border.width: 1

    Text {
        id: label
        anchors.centerIn: parent
        color: Theme.text
        font.family: Theme.monoFamily
        font.pixelSize: Theme.fontSizeSmall
    }
}
