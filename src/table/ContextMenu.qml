pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Hearthlark.Ui
import Hearthlark.Table

// A small menu at a pointer position, above everything in the window, kept 8 px inside it. Items
// are {text, toolTip, separator}, with a line above an item whose separator is true; choosing one
// reports its index. It closes on a press outside it, Escape, a window resize and the window
// losing focus.
B.Popup {
    id: menu
    objectName: "contextMenu"
    // In window coordinates.
    property point position: Qt.point(0, 0)
    property string title: ""
    property var items: []
    signal activated(int index)

    parent: T.Overlay.overlay
    padding: 4
    modal: false
    focus: true
    closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutside
    width: Math.max(180, Math.min(280, column.implicitWidth + leftPadding + rightPadding))
    readonly property point placed: TableGeometry.menuPlacement(position, Qt.size(width, height),
        Qt.size(parent ? parent.width : 0, parent ? parent.height : 0))
    x: placed.x
    y: placed.y

    onOpened: {
        const first = itemsRepeater.itemAt(0)
        if (first)
            first.forceActiveFocus()
    }

    // The overlay covers the window: its size is the window's.
    Connections {
        target: menu.parent
        function onWidthChanged() { menu.close() }
        function onHeightChanged() { menu.close() }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive)
                menu.close()
        }
    }

    background: Rectangle {
        color: Theme.surface2
        border.color: Theme.border
        border.width: 1
        radius: Theme.radiusSmall
    }

    contentItem: Column {
        id: column
        Text {
            objectName: "contextMenuTitle"
            visible: menu.title !== ""
            width: parent.width
            height: visible ? 26 : 0
            leftPadding: 8
            rightPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: menu.title
            elide: Text.ElideRight
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            font.bold: true
        }
        Repeater {
            id: itemsRepeater
            model: menu.items
            delegate: B.ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                objectName: "contextMenuItem" + index
                readonly property real separatorSpace: entry.modelData.separator === true ? 9 : 0
                width: column.width
                implicitWidth: Math.min(272, contentItem.implicitWidth + leftPadding + rightPadding)
                height: 32 + separatorSpace
                topInset: separatorSpace
                topPadding: separatorSpace
                bottomPadding: 0
                text: modelData.text
                hoverEnabled: true
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize
                KeyNavigation.down: itemsRepeater.itemAt(index + 1)
                KeyNavigation.up: itemsRepeater.itemAt(index - 1)
                onClicked: menu.activated(index)
                Keys.onReturnPressed: menu.activated(index)
                B.ToolTip.visible: entry.hovered && (entry.modelData.toolTip ?? "") !== ""
                B.ToolTip.text: entry.modelData.toolTip ?? ""
                B.ToolTip.delay: 400
                contentItem: Text {
                    text: entry.text
                    color: Theme.text
                    font: entry.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                Rectangle {
                    objectName: "contextMenuSeparator"
                    visible: entry.separatorSpace > 0
                    y: 4
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
                background: Rectangle {
                    color: entry.down ? Theme.surface1 : (entry.hovered || entry.activeFocus ? Theme.surface3 : "transparent")
                    radius: 4
                }
            }
        }
    }
}
