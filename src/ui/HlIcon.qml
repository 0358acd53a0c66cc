import QtQuick
import Hearthlark.Ui

// An icon of the program's set by name, tinted. Until the icon set is built in, the name's first
// letter stands for it.
Item {
    id: icon
    property string name: ""
    property color color: Theme.text
    property int size: 16

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        text: icon.name.length > 0 ? icon.name[0].toUpperCase() : ""
        color: icon.color
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(icon.size * 0.8)
    }
}
