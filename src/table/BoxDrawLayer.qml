import QtQuick
import QtQuick.Shapes
import Hearthlark.Ui

// Drawing a box by dragging, in normalized coordinates of the layer: reports [x0, y0, x1, y1]
// (x0 <= x1, y0 <= y1) on release when both sides exceed minSize; smaller boxes are dropped.
Item {
    id: layer
    property color boxColor: Theme.accent
    property real boxWidth: 2
    property real minSize: 0.015
    readonly property bool dragging: mouse.pressed && active
    property bool active: false
    property point from: Qt.point(0, 0)
    property point to: Qt.point(0, 0)

    signal done(var rect)

    function normalized(x, y) {
        return Qt.point(width > 0 ? Math.max(0, Math.min(1, x / width)) : 0,
                        height > 0 ? Math.max(0, Math.min(1, y / height)) : 0)
    }

    MouseArea {
        id: mouse
        objectName: "boxDrawMouse"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.CrossCursor
        preventStealing: true
        onPressed: event => {
            layer.from = layer.normalized(event.x, event.y)
            layer.to = layer.from
            layer.active = true
        }
        onPositionChanged: event => {
            if (layer.active)
                layer.to = layer.normalized(event.x, event.y)
        }
        onReleased: event => {
            if (!layer.active)
                return
            layer.active = false
            layer.to = layer.normalized(event.x, event.y)
            const x0 = Math.min(layer.from.x, layer.to.x)
            const x1 = Math.max(layer.from.x, layer.to.x)
            const y0 = Math.min(layer.from.y, layer.to.y)
            const y1 = Math.max(layer.from.y, layer.to.y)
            if (x1 - x0 > layer.minSize && y1 - y0 > layer.minSize)
                layer.done([x0, y0, x1, y1])
        }
        onCanceled: layer.active = false
    }

    Shape {
        objectName: "drawnBox"
        visible: layer.active
        x: Math.min(layer.from.x, layer.to.x) * layer.width
        y: Math.min(layer.from.y, layer.to.y) * layer.height
        width: Math.abs(layer.to.x - layer.from.x) * layer.width
        height: Math.abs(layer.to.y - layer.from.y) * layer.height
        ShapePath {
            strokeColor: layer.boxColor
            strokeWidth: layer.boxWidth
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 3]
            fillColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: layer.width > 0 ? Math.abs(layer.to.x - layer.from.x) * layer.width : 0; y: 0 }
            PathLine {
                x: Math.abs(layer.to.x - layer.from.x) * layer.width
                y: Math.abs(layer.to.y - layer.from.y) * layer.height
            }
            PathLine { x: 0; y: Math.abs(layer.to.y - layer.from.y) * layer.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
