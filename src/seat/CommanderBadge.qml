import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// One commander on the nameplate: its name and, once its card is known, its cost with the tax
// added. `badge` is one of PlayerPanelModel.commanderBadges; `compact` hides the cost.
Item {
    id: badge
    required property var badge
    property bool compact: false

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(18, row.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: badge.badge.tip

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        HlLabel {
            objectName: "commanderName"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.badge.name
            small: true
            wrapMode: Text.NoWrap
        }
        ManaCostView {
            objectName: "commanderCost"
            anchors.verticalCenter: parent.verticalCenter
            visible: !badge.compact && pips.length > 0
            pips: badge.badge.pips
        }
    }
    HoverHandler { id: hover }
    B.ToolTip {
        parent: badge
        visible: hover.hovered
        delay: 400
        text: badge.badge.tip
    }
}
