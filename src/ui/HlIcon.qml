import QtQuick
import Hearthlark.Ui

// An icon of the program's set (src/ui/icons.txt) by name, drawn in one colour. An unknown name
// draws nothing.
Item {
    id: icon
    property string name: ""
    property color color: Theme.text
    property int size: 16

    implicitWidth: size
    implicitHeight: size

    IconItem {
        anchors.centerIn: parent
        width: icon.size
        height: icon.size
        name: icon.name
        color: icon.color
    }
}
