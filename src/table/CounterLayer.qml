pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Hearthlark.Ui
import Hearthlark.Table

// The card counters on one player's picture, laid exactly over the picture frame. Outside
// placement it lets presses through to the picture except on its chips and the editor; while
// placing, a primary press anywhere over the picture reports the point.
Item {
    id: overlay
    objectName: "counterLayer"
    property TableModel table: null
    property string owner: ""
    property bool hasPicture: false
    property bool placing: false
    // Compact tiles hide the chips.
    property bool compact: false
    readonly property alias counters: countersModel

    // A point chosen for a new counter, in picture coordinates.
    signal pointChosen(point position)
    // A new counter of the kind for new counters; its editor opens.
    function place(position) { countersModel.place(position) }

    visible: !compact && (hasPicture || countersModel.count > 0)

    CardCountersModel {
        id: countersModel
        table: overlay.table
        owner: overlay.owner
    }

    Repeater {
        model: countersModel
        delegate: CounterChip {
            pictureLayer: overlay
            counters: countersModel
        }
    }

    MouseArea {
        objectName: "counterPlacement"
        anchors.fill: parent
        visible: overlay.placing
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.CrossCursor
        onPressed: mouse => overlay.pointChosen(BoardRules.layerPosition(Qt.point(mouse.x, mouse.y),
                                                                        Qt.rect(0, 0, width, height)))
    }
    Shape {
        objectName: "placementOutline"
        visible: overlay.placing
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 3]
            fillColor: "transparent"
            startX: 1; startY: 1
            PathLine { x: overlay.width - 1; y: 1 }
            PathLine { x: overlay.width - 1; y: overlay.height - 1 }
            PathLine { x: 1; y: overlay.height - 1 }
            PathLine { x: 1; y: 1 }
        }
    }

    CounterEditor {
        counters: countersModel
        pictureLayer: overlay
    }
}
