pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Hearthlark.Ui
import Hearthlark.Table

// "Arrange seats": the players in the order taken at opening, reordered in the dialog's own copy
// until "Save seats". A player who left meanwhile keeps a hidden place; one who joined is not
// listed (the game seats players missing from a saved order after the listed ones).
B.Popup {
    id: dialog
    objectName: "seatDialog"
    property TableModel table: null
    // [{id, name, seat, color}] in the dialog's order.
    property var order: []
    readonly property var present: table ? table.seatedIds : []

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 340
    modal: true
    dim: true
    focus: true
    padding: 16
    closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutside

    onAboutToShow: order = table ? table.seatOrder() : []

    function shown(position) {
        return position >= 0 && position < order.length && present.indexOf(order[position].id) >= 0
    }
    // The nearest shown row before (step -1) or after (step 1) a position, or -1.
    function neighbour(position, step) {
        for (let i = position + step; i >= 0 && i < order.length; i += step)
            if (shown(i))
                return i
        return -1
    }
    function swap(a, b) {
        const next = order.slice()
        const held = next[a]
        next[a] = next[b]
        next[b] = held
        order = next
    }
    function save() {
        if (table)
            table.saveSeats(order.map(entry => entry.id))
        close()
    }

    T.Overlay.modal: Rectangle {
        color: "#99000000"
    }
    background: Rectangle {
        color: Theme.surface1
        border.color: Theme.border
        border.width: 1
        radius: Theme.radius
    }

    contentItem: Column {
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, closeButton.implicitHeight)
            Text {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                text: TableTexts.arrangeSeats
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            HlIconButton {
                id: closeButton
                objectName: "seatClose"
                anchors.right: parent.right
                iconName: "x"
                toolTipText: TableTexts.close
                onClicked: dialog.close()
            }
        }
        HlLabel {
            width: parent.width
            dim: true
            small: true
            text: TableTexts.seatsHint
        }
        Column {
            objectName: "seatList"
            width: parent.width
            spacing: 4
            Repeater {
                model: dialog.order
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property int up: dialog.neighbour(index, -1)
                    readonly property int down: dialog.neighbour(index, 1)
                    objectName: "seatRow-" + modelData.id
                    visible: dialog.shown(index)
                    width: parent.width
                    height: visible ? 40 : 0
                    radius: Theme.radiusSmall
                    color: Theme.surface2

                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Text {
                            objectName: "seatNumber"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            text: {
                                let number = 1
                                for (let i = 0; i < row.index; ++i)
                                    if (dialog.shown(i))
                                        ++number
                                return number
                            }
                            color: Theme.textDim
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSize
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            radius: 6
                            color: row.modelData.color
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 180
                            text: row.modelData.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSize
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        HlIconButton {
                            objectName: "seatUp-" + row.modelData.id
                            iconName: "chevron-up"
                            toolTipText: TableTexts.moveUp(row.modelData.name)
                            enabled: row.up >= 0
                            onClicked: dialog.swap(row.index, row.up)
                        }
                        HlIconButton {
                            objectName: "seatDown-" + row.modelData.id
                            iconName: "chevron-down"
                            toolTipText: TableTexts.moveDown(row.modelData.name)
                            enabled: row.down >= 0
                            onClicked: dialog.swap(row.index, row.down)
                        }
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            HlButton {
                objectName: "seatCancel"
                text: TableTexts.cancel
                onClicked: dialog.close()
            }
            HlButton {
                objectName: "seatSave"
                primary: true
                text: TableTexts.saveSeats
                onClicked: dialog.save()
            }
        }
    }
}
