import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// The header of a collapsible section: a small triangle, pointing right while closed and down
// while open (`checked`), then the text in the small dim type. The triangle is drawn, not a
// character: the theme's font has none, and looking for a font that has one is slow.
B.AbstractButton {
    id: toggle
    checkable: true
    implicitHeight: 30
    Accessible.name: text

    contentItem: Row {
        spacing: 7
        // The right half of a square turned by 45 degrees.
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            rotation: toggle.checked ? 90 : 0
            Item {
                x: 2
                width: 4
                height: 8
                clip: true
                Rectangle {
                    x: -3
                    y: 1
                    width: 6
                    height: 6
                    rotation: 45
                    antialiasing: true
                    color: Theme.textDim
                }
            }
        }
        HlLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: toggle.text
            dim: true
            small: true
            wrapMode: Text.NoWrap
        }
    }
}
