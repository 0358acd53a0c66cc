pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui

// A labelled selector in the dark theme. The shown entry always follows `selected`; a choice goes
// out through `chosen`, and what is shown changes only when the owner's selection does.
ColumnLayout {
    id: root
    property string label: ""
    property var options: []
    property int selected: 0
    readonly property alias box: combo
    signal chosen(int index)
    spacing: 4

    HlLabel { text: root.label; dim: true; small: true }
    B.ComboBox {
        id: combo
        Layout.fillWidth: true
        model: root.options
        currentIndex: root.selected
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
        onActivated: (index) => {
            root.chosen(index)
            combo.currentIndex = Qt.binding(() => root.selected)
        }
        contentItem: Text {
            leftPadding: 10
            text: combo.displayText
            font: combo.font
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            implicitHeight: 34
            implicitWidth: 140
            radius: Theme.radiusSmall
            color: Theme.surface1
            border.color: combo.visualFocus ? Theme.accent : Theme.border
        }
        delegate: B.ItemDelegate {
            id: entry
            required property int index
            required property string modelData
            width: combo.width
            highlighted: combo.highlightedIndex === entry.index
            contentItem: Text {
                text: entry.modelData
                font: combo.font
                color: Theme.text
                elide: Text.ElideRight
            }
            background: Rectangle { color: entry.highlighted ? Theme.surface3 : Theme.surface2 }
        }
    }
}
