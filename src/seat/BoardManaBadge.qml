pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Seat

// The mana a player's untapped tracked permanents can make: an icon, the total and a pip per
// colour with its count. Shown only for a player with a tracked board.
Item {
    id: badge
    required property PlayerPanelModel player

    visible: player.hasBoard
    implicitWidth: row.implicitWidth + 12
    implicitHeight: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: player.manaTip

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: Theme.surface2
        border.color: Theme.border
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        HlIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "gem"
            size: 14
        }
        HlLabel {
            objectName: "manaTotal"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.player.manaTotal
            small: true
            font.weight: Font.DemiBold
        }
        Repeater {
            model: badge.player.manaPips
            delegate: Rectangle {
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: modelData.colour
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.count
                    color: "#14161b"
                    font.family: Theme.monoFamily
                    font.pixelSize: 10
                    font.bold: true
                }
            }
        }
    }
    HoverHandler { id: hover }
    B.ToolTip {
        parent: badge
        visible: hover.hovered
        delay: 400
        text: badge.player.manaTip
    }
}
