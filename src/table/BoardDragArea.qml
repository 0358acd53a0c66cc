import QtQuick
import Hearthlark.Table

// The pointer on an item put on a picture (a counter chip, a virtual card). A press with any
// button is the item's own and never reaches what lies below. A primary press becomes a drag
// once the pointer has moved 4 px; while dragging, `dragPosition` is the pointer's position in
// the layer. Releasing ends it: `dropped` after a drag, else `tapped`; a secondary click is
// `menuRequested`. A cancelled pointer ends the drag without change.
MouseArea {
    id: area
    // The layer laid over the picture, whose normalized coordinates the positions are in.
    required property Item pictureLayer
    // Takes the keyboard focus on a press.
    property Item focusTarget: null
    property bool moved: false
    property point dragPosition: Qt.point(0, 0)
    readonly property bool outside: moved && BoardRules.removedWhenDropped(dragPosition)
    property point pressedAt: Qt.point(0, 0)

    // A press with any button began.
    signal began()
    // Window coordinates.
    signal tapped(point at)
    signal menuRequested(point at)
    signal dropped(point position)

    acceptedButtons: Qt.AllButtons
    hoverEnabled: true
    preventStealing: true

    function layerPoint(mouse) {
        return BoardRules.layerPosition(mapToItem(pictureLayer, mouse.x, mouse.y),
                                        Qt.rect(0, 0, pictureLayer.width, pictureLayer.height))
    }

    onPressed: mouse => {
        area.began()
        if (area.focusTarget)
            area.focusTarget.forceActiveFocus(Qt.MouseFocusReason)
        if (mouse.button !== Qt.LeftButton)
            return
        area.moved = false
        area.pressedAt = mapToItem(null, mouse.x, mouse.y)
    }
    onPositionChanged: mouse => {
        if (!(area.pressedButtons & Qt.LeftButton))
            return
        if (!area.moved && BoardRules.dragBegins(area.pressedAt, mapToItem(null, mouse.x, mouse.y)))
            area.moved = true
        if (area.moved)
            area.dragPosition = area.layerPoint(mouse)
    }
    onReleased: mouse => {
        if (mouse.button !== Qt.LeftButton)
            return
        if (area.moved) {
            area.dragPosition = area.layerPoint(mouse)
            area.dropped(area.dragPosition)
            area.moved = false
        } else {
            area.tapped(mapToItem(null, mouse.x, mouse.y))
        }
    }
    onClicked: mouse => {
        if (mouse.button === Qt.RightButton)
            area.menuRequested(mapToItem(null, mouse.x, mouse.y))
    }
    onCanceled: area.moved = false
}
