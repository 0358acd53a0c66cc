import QtQuick
import QtQuick.Shapes
import Hearthlark.Ui
import Hearthlark.Table

// The cards a player's tracking follows, outlined over their picture with their names. Lies
// exactly over the picture frame and never takes pointer input.
Item {
    id: layer
    property var cards: []
    property bool showLabels: true

    TrackedOverlayModel {
        id: overlay
        cards: layer.cards
        frameWidth: layer.width
        frameHeight: layer.height
    }

    Repeater {
        model: overlay.outlines
        delegate: Shape {
            id: outline
            required property var modelData
            anchors.fill: parent
            opacity: modelData.covered ? 0.55 : (modelData.zoned ? 0.5 : 1)
            ShapePath {
                fillColor: "transparent"
                strokeWidth: outline.modelData.named ? 2 : 1.5
                strokeColor: outline.modelData.named ? Qt.tint(Theme.ok, "#66ffffff") : "#b3ffffff"
                strokeStyle: outline.modelData.named && !outline.modelData.covered ? ShapePath.SolidLine : ShapePath.DashLine
                dashPattern: outline.modelData.covered ? [2, 3] : [5, 4]
                PathPolyline {
                    readonly property var p: outline.modelData.points
                    path: [Qt.point(p[0], p[1]), Qt.point(p[2], p[3]), Qt.point(p[4], p[5]), Qt.point(p[6], p[7]),
                           Qt.point(p[0], p[1])]
                }
            }
        }
    }

    Repeater {
        model: layer.showLabels ? overlay.labels : []
        delegate: Rectangle {
            id: pill
            required property var modelData
            objectName: "trackedLabel"
            x: modelData.x
            y: modelData.y
            width: Math.min(modelData.width, labelText.implicitWidth + 12)
            height: 18
            radius: 9
            color: "#b3101216"
            opacity: modelData.covered ? 0.6 : 1
            readonly property bool hovered: pillHover.hovered
            HoverHandler {
                id: pillHover
            }
            Text {
                id: labelText
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                verticalAlignment: Text.AlignVCenter
                text: pill.modelData.text
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Bold
                font.italic: !pill.modelData.named
                color: pill.modelData.named ? Theme.text : Theme.textDim
            }
            HlToolTip {
                target: pill
                text: pill.modelData.tooltip
            }
        }
    }
}
