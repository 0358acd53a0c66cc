import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// A small square button with a glyph and a tooltip; "active" marks a switched-on state in the
// accent colour, "danger" a switched-off device in the danger colour.
B.AbstractButton {
    id: button
    property string glyph: ""
    property string toolTipText: ""
    property bool active: false
    property bool danger: false
    readonly property color tint: danger ? Theme.danger : (active ? Theme.accent : Theme.text)

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    Accessible.name: toolTipText
    Accessible.role: Accessible.Button

    contentItem: Text {
        text: button.glyph
        color: button.tint
        font.family: Theme.fontFamily
        font.pixelSize: 16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.radiusSmall
        color: button.down ? Theme.surface1 : (button.hovered ? Theme.surface3 : "transparent")
        border.color: button.danger ? Theme.danger : (button.active ? Theme.accent : Theme.border)
        border.width: 1
    }
    B.ToolTip.visible: hovered && toolTipText !== ""
    B.ToolTip.text: toolTipText
    B.ToolTip.delay: 400
}
