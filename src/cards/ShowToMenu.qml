pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Cards

// "Show to…": a menu of the other players; choosing one reports it through `pick`.
Item {
    id: menu
    required property var players
    property bool disabled: false
    signal pick(var player)

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    ShowToMenuModel {
        id: menuModel
        objectName: "showToMenuModel"
        players: menu.players
        disabled: menu.disabled
        onPicked: (player) => menu.pick(player)
        onOpenChanged: open ? popup.open() : popup.close()
    }

    HlButton {
        id: button
        objectName: "showToButton"
        anchors.fill: parent
        enabled: menuModel.enabled
        text: "◉ " + menuModel.text + " ▾"
        onClicked: menuModel.toggle()
    }

    // The tooltip also shows while the button is disabled, when it says why.
    HoverHandler { id: hover }
    B.ToolTip {
        objectName: "showToToolTip"
        visible: hover.hovered
        delay: 400
        text: menuModel.toolTip
    }

    B.Popup {
        id: popup
        objectName: "showToPopup"
        y: menu.height + 4
        width: Math.max(menu.width, 180)
        padding: 4
        focus: true
        closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutsideParent
        onClosed: menuModel.close()
        background: Rectangle {
            color: Theme.surface2
            border.color: Theme.border
            radius: Theme.radiusSmall
        }

        Column {
            width: parent.width
            Repeater {
                model: menuModel.items
                delegate: B.ItemDelegate {
                    id: item
                    required property int index
                    required property string name
                    objectName: "showToPlayer" + index
                    width: popup.availableWidth
                    hoverEnabled: true
                    text: item.name
                    contentItem: HlLabel {
                        text: item.text
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: item.hovered ? Theme.surface3 : "transparent"
                    }
                    onClicked: menuModel.choose(item.index)
                }
            }
        }
    }
}
