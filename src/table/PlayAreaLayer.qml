pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Table

// The own play areas over the picture frame. While editing, from bottom to top: the veil outside
// the include areas, the drawing layer, every area with its label and remove button, and the box
// being dragged. Outside editing it takes no pointer and labels only the zones.
Item {
    id: areaLayer
    objectName: "playAreaLayer"
    required property PlayAreaModel areas
    property bool editing: false

    AreaVeil {
        objectName: "areaVeil"
        anchors.fill: parent
        visible: areaLayer.editing && areaLayer.areas.veiled
        holes: areaLayer.areas.includeRects
    }

    BoxDrawLayer {
        id: drawLayer
        objectName: "areaDrawLayer"
        anchors.fill: parent
        visible: areaLayer.editing
        enabled: visible
        // The dragged box is drawn above the areas, below.
        boxColor: "transparent"
        onDone: rect => areaLayer.areas.add(rect)
    }

    Repeater {
        model: areaLayer.areas
        delegate: AreaBox {
            id: box
            required property int index
            required property rect rect
            required property string label
            required property bool zone
            required property color border
            required property color editingBorder
            required property color fill
            required property color editingFill
            required property bool stripes
            required property color labelColor

            objectName: "area-" + index
            x: rect.x * areaLayer.width
            y: rect.y * areaLayer.height
            width: rect.width * areaLayer.width
            height: rect.height * areaLayer.height
            fillColor: areaLayer.editing ? editingFill : fill
            striped: stripes
            borderColor: areaLayer.editing ? editingBorder : border
            borderWidth: areaLayer.editing ? 2 : 1.5
            dashed: !areaLayer.editing

            Rectangle {
                objectName: "areaLabel"
                visible: areaLayer.editing || box.zone
                x: 4
                y: 4
                width: Math.max(0, Math.min(labelText.implicitWidth + 12, box.width - 8))
                height: labelText.implicitHeight + 4
                radius: height / 2
                color: "#b3000000"
                Text {
                    id: labelText
                    objectName: "areaLabelText"
                    anchors.centerIn: parent
                    width: Math.max(0, parent.width - 12)
                    text: box.label
                    color: box.labelColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.bold: true
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            B.AbstractButton {
                id: removeButton
                objectName: "removeArea-" + box.index
                visible: areaLayer.editing
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 3
                width: 20
                height: 20
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: TableTexts.removeArea
                onClicked: areaLayer.areas.remove(box.index)
                contentItem: Item {
                    HlIcon {
                        anchors.centerIn: parent
                        name: "x"
                        color: Theme.text
                        size: 12
                    }
                }
                background: Rectangle {
                    radius: 10
                    color: removeButton.hovered ? Theme.surface3 : "#cc000000"
                    border.color: box.editingBorder
                    border.width: 1
                }
                HlToolTip {
                    target: removeButton
                    text: TableTexts.removeAreaTooltip
                }
            }
        }
    }

    AreaBox {
        objectName: "draggedArea"
        visible: drawLayer.active
        x: Math.min(drawLayer.from.x, drawLayer.to.x) * areaLayer.width
        y: Math.min(drawLayer.from.y, drawLayer.to.y) * areaLayer.height
        width: Math.abs(drawLayer.to.x - drawLayer.from.x) * areaLayer.width
        height: Math.abs(drawLayer.to.y - drawLayer.from.y) * areaLayer.height
        fillColor: areaLayer.areas.nextFill
        striped: areaLayer.areas.nextStriped
        borderColor: areaLayer.areas.nextBorder
        borderWidth: 2
        dashed: true
    }
}
