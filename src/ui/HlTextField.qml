import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// A text field in the dark theme. A right click opens the usual edit menu; nowhere else in the
// program does a right click open a menu unless a view draws its own.
B.TextField {
    id: field
    property bool mono: false

    font.family: mono ? Theme.monoFamily : Theme.fontFamily
    font.pixelSize: Theme.fontSize
    color: Theme.text
    placeholderTextColor: Theme.textFaint
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentInk
    selectByMouse: true
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        implicitHeight: 40
        implicitWidth: 200
        radius: Theme.radius
        color: Theme.surface1
        border.color: field.activeFocus ? Theme.accent : Theme.border
        border.width: 1
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            if (menuLoader.status === Loader.Null)
                menuLoader.setSource(Qt.resolvedUrl("TextFieldMenu.qml"), { objectName: "textFieldMenu", target: field })
            menuLoader.item.openAt(point.position.x, point.position.y)
        }
    }
    // Built on the first right click, from its file: most fields never need their menu, and the
    // menu's controls need not be loaded before then.
    Loader {
        id: menuLoader
    }
}
