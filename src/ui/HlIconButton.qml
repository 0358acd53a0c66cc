import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// A small square button with an icon and a tooltip; "active" marks a switched-on state in the
// accent colour, "danger" a switched-off device in the danger colour. The tooltip text is also
// the accessible name.
B.AbstractButton {
    id: button
    property string iconName: ""
    property string toolTipText: ""
    property bool active: false
    property bool danger: false
    readonly property color tint: danger ? Theme.danger : (active ? Theme.accent : Theme.text)

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    Accessible.name: toolTipText
    Accessible.role: Accessible.Button

    contentItem: Item {
        HlIcon {
            anchors.centerIn: parent
            name: button.iconName
            color: button.tint
            size: 16
        }
    }
    background: Rectangle {
        radius: Theme.radiusSmall
        color: button.down ? Theme.surface1 : (button.hovered ? Theme.surface3 : "transparent")
        border.color: button.danger ? Theme.danger : (button.active ? Theme.accent : Theme.border)
        border.width: 1
    }
    HlToolTip {
        target: button
        text: button.toolTipText
    }
}
