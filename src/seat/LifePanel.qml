pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Seat

// The life total at a tile's top right, with its buttons and the summary chips; a chip opens the
// player's details (PlayerPanelModel.detailsOpen), which the tile shows as PlayerDetails.
// `compact` draws the value smaller and hides the chips.
Item {
    id: panel
    required property PlayerPanelModel player
    property bool compact: false

    implicitWidth: Math.max(128, column.implicitWidth + 16)
    implicitHeight: column.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: "#cc0d0f13"
        border.color: Theme.border
    }

    component LifeButton: B.AbstractButton {
        id: button
        property string sign
        property string tip
        implicitWidth: panel.compact ? 22 : 28
        implicitHeight: panel.compact ? 22 : 28
        hoverEnabled: true
        Accessible.role: Accessible.Button
        contentItem: Text {
            text: button.sign
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLarge
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: button.down ? Theme.surface1 : (button.hovered ? Theme.surface3 : "transparent")
        }
        B.ToolTip {
            visible: button.hovered
            delay: 400
            text: button.tip
        }
    }

    component Chip: B.AbstractButton {
        id: chip
        property string label
        property string iconName
        property color tint: Theme.text
        property string tip
        implicitWidth: (iconName !== "" ? 14 : chipText.implicitWidth) + 12
        implicitHeight: 22
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: tip
        onClicked: panel.player.detailsOpen = true
        contentItem: Item {
            Text {
                id: chipText
                anchors.centerIn: parent
                visible: chip.iconName === ""
                text: chip.label
                color: chip.tint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
                font.weight: Font.DemiBold
            }
            HlIcon {
                anchors.centerIn: parent
                visible: chip.iconName !== ""
                name: chip.iconName
                color: chip.checked ? Theme.accent : chip.tint
                size: 14
            }
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: chip.hovered ? Theme.surface3 : Theme.surface2
            border.color: chip.checked ? Theme.accent : Theme.border
        }
        B.ToolTip {
            visible: chip.hovered
            delay: 400
            text: chip.tip
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            LifeButton {
                objectName: "loseLife"
                anchors.verticalCenter: parent.verticalCenter
                sign: "−"
                tip: SeatTexts.loseLifeTip
                Accessible.name: SeatTexts.loseLife
                onClicked: panel.player.changeLife(StepKeys.step(-1))
            }
            Text {
                id: value
                objectName: "lifeValue"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.player.life
                color: panel.player.lifeLevel === "danger" ? Theme.danger
                     : panel.player.lifeLevel === "warning" ? Theme.warning : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: panel.compact ? 22 : 40
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                HoverHandler { id: valueHover }
                B.ToolTip {
                    visible: valueHover.hovered
                    delay: 400
                    text: SeatTexts.scrollToAdjust
                }
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: (event) => panel.player.wheelLife(event.angleDelta.y)
                }
            }
            LifeButton {
                objectName: "gainLife"
                anchors.verticalCenter: parent.verticalCenter
                sign: "+"
                tip: SeatTexts.gainLifeTip
                Accessible.name: SeatTexts.gainLife
                onClicked: panel.player.changeLife(StepKeys.step(1))
            }
        }

        Row {
            objectName: "chips"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !panel.compact
            spacing: 4
            Repeater {
                model: panel.player.chips
                delegate: Chip {
                    required property var modelData
                    objectName: "chip-" + modelData.kind
                    label: modelData.text
                    tint: modelData.colour
                    tip: modelData.tip
                }
            }
            Chip {
                objectName: "detailsChip"
                iconName: "sliders"
                tip: SeatTexts.detailsTip
                checkable: false
                checked: panel.player.detailsOpen
                AccessibleExpansion.expanded: panel.player.detailsOpen
            }
        }
    }
}
