pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Hearthlark.Ui
import Hearthlark.Table

// One card counter on a picture: the value pill centred on its point and the tag below it.
// Drag to move, drop off the picture to remove, click to edit, wheel and keys to change.
Item {
    id: chip
    required property Item pictureLayer
    required property CardCountersModel counters
    required property string counterId
    required property real pointX
    required property real pointY
    required property int value
    required property string valueText
    required property string tag
    required property string accessibleName
    required property string toolTip
    required property color background
    required property color foreground
    required property real topRadius
    required property real bottomRadius

    objectName: "counterChip-" + counterId
    readonly property bool selected: counters.selectedId === counterId
    readonly property bool hovered: pointer.containsMouse
    readonly property point at: pointer.moved ? pointer.dragPosition : Qt.point(pointX, pointY)
    // Whether the chip was selected when the press began (its editor closes on that press).
    property bool wasSelected: false

    width: pill.width
    height: pill.height
    x: at.x * pictureLayer.width - width / 2
    y: at.y * pictureLayer.height - height / 2
    z: pointer.moved ? 2 : (selected ? 1 : 0)
    scale: pointer.moved ? 1.12 : 1
    opacity: pointer.outside ? 0.4 : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Keys.onPressed: event => event.accepted = chip.counters.key(chip.counterId, event.key, event.text)

    component PillPath: ShapePath {
        id: path
        property real w: 0
        property real h: 0
        property real inset: 0
        property real top: 0
        property real bottom: 0
        readonly property real rt: Math.min(top > 0 ? top : h / 2, h / 2, w / 2)
        readonly property real rb: Math.min(bottom > 0 ? bottom : h / 2, h / 2, w / 2)
        startX: inset + rt; startY: inset
        PathLine { x: path.w - path.inset - path.rt; y: path.inset }
        PathArc { x: path.w - path.inset; y: path.inset + path.rt; radiusX: path.rt; radiusY: path.rt }
        PathLine { x: path.w - path.inset; y: path.h - path.inset - path.rb }
        PathArc { x: path.w - path.inset - path.rb; y: path.h - path.inset; radiusX: path.rb; radiusY: path.rb }
        PathLine { x: path.inset + path.rb; y: path.h - path.inset }
        PathArc { x: path.inset; y: path.h - path.inset - path.rb; radiusX: path.rb; radiusY: path.rb }
        PathLine { x: path.inset; y: path.inset + path.rt }
        PathArc { x: path.inset + path.rt; y: path.inset; radiusX: path.rt; radiusY: path.rt }
    }

    // The accent outline while selected, hovered or focused.
    Shape {
        objectName: "counterOutline"
        visible: chip.selected || chip.hovered || chip.activeFocus
        x: -3
        y: -3
        width: pill.width + 6
        height: pill.height + 6
        PillPath {
            w: pill.width + 6
            h: pill.height + 6
            inset: 1
            top: chip.topRadius > 0 ? chip.topRadius + 3 : 0
            bottom: chip.bottomRadius > 0 ? chip.bottomRadius + 3 : 0
            strokeColor: Theme.accent
            strokeWidth: 2
            fillColor: "transparent"
        }
    }
    Item {
        id: pill
        objectName: "counterPill"
        width: Math.max(30, valueLabel.implicitWidth + 14)
        height: 26
        opacity: chip.value === 0 ? 0.55 : 1
        Shape {
            anchors.fill: parent
            PillPath {
                w: pill.width
                h: pill.height
                inset: 1
                top: chip.topRadius
                bottom: chip.bottomRadius
                strokeColor: "white"
                strokeWidth: 2
                fillColor: chip.background
            }
        }
        Text {
            id: valueLabel
            objectName: "counterValue"
            anchors.centerIn: parent
            text: chip.valueText
            color: chip.foreground
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
    }
    Rectangle {
        id: tagBox
        objectName: "counterTag"
        visible: chip.tag !== ""
        anchors.horizontalCenter: pill.horizontalCenter
        anchors.top: pill.bottom
        anchors.topMargin: 2
        width: Math.min(120, tagText.implicitWidth + 10)
        height: tagText.implicitHeight + 2
        radius: 4
        color: "#cc000000"
        Text {
            id: tagText
            objectName: "counterTagText"
            anchors.fill: parent
            leftPadding: 5
            rightPadding: 5
            text: chip.tag
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            verticalAlignment: Text.AlignVCenter
        }
    }

    BoardDragArea {
        id: pointer
        objectName: "counterDrag"
        anchors.fill: parent
        anchors.bottomMargin: tagBox.visible ? -(tagBox.height + 2) : 0
        pictureLayer: chip.pictureLayer
        focusTarget: chip
        onBegan: chip.wasSelected = chip.selected
        onTapped: chip.counters.toggle(chip.counterId, chip.wasSelected)
        onDropped: position => chip.counters.drop(chip.counterId, position)
        onWheel: wheel => chip.counters.wheel(chip.counterId, wheel.angleDelta, wheel.pixelDelta)
    }
    HlToolTip {
        target: chip
        text: chip.toolTip
    }
}
