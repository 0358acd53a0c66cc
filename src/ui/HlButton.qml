import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// A button in the dark theme: "primary" is the accent button, "large" the lobby's big one,
// "small" the compact one, "danger" one that ends something (in the danger colour), "warning" one
// that asks others to act against a player (in the warning colour).
B.Button {
    id: control
    property bool primary: false
    property bool large: false
    property bool small: false
    property bool danger: false
    property bool warning: false
    property string toolTipText: ""

    font.family: Theme.fontFamily
    font.pixelSize: small ? Theme.fontSizeSmall : (large ? Theme.fontSizeLarge : Theme.fontSize)
    font.weight: primary ? Font.DemiBold : Font.Normal
    padding: small ? 4 : (large ? 14 : 9)
    leftPadding: small ? 8 : 16
    rightPadding: small ? 8 : 16
    hoverEnabled: true

    HlToolTip {
        target: control
        text: control.toolTipText
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.primary ? Theme.accentInk : (control.danger ? Theme.danger : (control.warning ? Theme.warning : Theme.text))
        opacity: control.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: control.small ? 26 : (control.large ? 48 : 38)
        radius: control.small ? Theme.radiusSmall : Theme.radius
        color: control.primary ? (control.down ? Qt.darker(Theme.accent, 1.15) : control.hovered ? Qt.lighter(Theme.accent, 1.08) : Theme.accent)
                               : (control.down ? Theme.surface1 : control.hovered ? Theme.surface3 : Theme.surface2)
        border.color: control.primary ? "transparent" : (control.visualFocus ? Theme.accent : (control.danger ? Theme.danger : (control.warning ? Theme.warning : Theme.border)))
        border.width: 1
        opacity: control.enabled ? 1 : 0.45
    }
}
