import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// A check box in the dark theme: a box that fills with the accent colour and a check mark when
// checked, then the text; "hint" follows the text in the faint colour, "small" picks the small
// type, "bold" the bold one.
B.CheckBox {
    id: box
    property string hint: ""
    property bool small: false
    property bool bold: false
    spacing: 10
    padding: 2

    indicator: Rectangle {
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 4
        color: box.checked ? Theme.accent : Theme.surface1
        border.color: box.checked || box.visualFocus ? Theme.accent : Theme.border
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            color: Theme.accentInk
            font.pixelSize: 13
            font.weight: Font.Bold
        }
    }
    contentItem: HlLabel {
        leftPadding: box.indicator.width + box.spacing
        verticalAlignment: Text.AlignVCenter
        small: box.small
        font.weight: box.bold ? Font.Bold : Font.Normal
        textFormat: box.hint === "" ? Text.PlainText : Text.StyledText
        text: box.hint === "" ? box.text : box.text + "<font color=\"" + Theme.textFaint + "\">" + box.hint + "</font>"
        opacity: box.enabled ? 1 : 0.45
    }
}
