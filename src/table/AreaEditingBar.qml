import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Table

// In place of the own tile's action row while its play areas are edited: the kind of the next
// box, "Clear" while there are areas, and "Done".
Row {
    id: bar
    objectName: "areaEditingBar"
    required property PlayAreaModel areas
    signal done()
    spacing: 6

    B.ComboBox {
        id: kind
        objectName: "areaKind"
        anchors.verticalCenter: parent.verticalCenter
        model: bar.areas.modeChoices
        currentIndex: bar.areas.nextMode
        implicitWidth: 180
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
        hoverEnabled: true
        Accessible.name: TableTexts.areaKind
        onActivated: index => {
            bar.areas.nextMode = index
            kind.currentIndex = Qt.binding(() => bar.areas.nextMode)
        }
        HlToolTip {
            target: kind
            text: TableTexts.areaKindTooltip
        }
        contentItem: Text {
            objectName: "areaKindText"
            leftPadding: 8
            text: kind.displayText
            font: kind.font
            color: bar.areas.selectionColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            implicitHeight: 26
            radius: Theme.radiusSmall
            color: Theme.surface2
            border.color: kind.visualFocus ? Theme.accent : Theme.border
        }
        delegate: B.ItemDelegate {
            id: entry
            required property int index
            required property string modelData
            width: kind.width
            highlighted: kind.highlightedIndex === entry.index
            contentItem: Text {
                text: entry.modelData
                font: kind.font
                color: Theme.text
                elide: Text.ElideRight
            }
            background: Rectangle { color: entry.highlighted ? Theme.surface3 : Theme.surface2 }
        }
    }
    HlButton {
        objectName: "clearAreas"
        visible: bar.areas.count > 0
        small: true
        text: TableTexts.clearAreas
        toolTipText: TableTexts.clearAreasTooltip
        onClicked: bar.areas.clear()
    }
    HlButton {
        objectName: "areasDone"
        small: true
        primary: true
        text: TableTexts.areasDone
        onClicked: bar.done()
    }
}
