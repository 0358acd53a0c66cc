pragma ComponentBehavior: Bound
import QtQuick
import Hearthlark.Table
import Hearthlark.Cards

// The game screen's main area: one PlayerTile per seated player at the box the table gives it.
// A tile stays the same item when its box changes, so its picture keeps playing; outside the
// grid it glides to its new box.
Item {
    id: area
    objectName: "mainArea"
    property TableModel table: null
    property CardServices cardServices: null

    // Inputs of the own tile, given by the game screen where they apply.
    property bool ownCanDraw: false
    // Counters on the pictures: without it, tiles offer none.
    property bool countersPlaced: true
    property var ownAreas: null
    property var ownRotate: null
    property var ownTracking: null

    readonly property bool animated: table !== null && table.layout !== "grid"

    function reportSize() {
        if (table !== null && width > 0 && height > 0)
            table.areaSize = Qt.size(width, height)
    }
    onWidthChanged: reportSize()
    onHeightChanged: reportSize()
    onTableChanged: reportSize()
    Component.onCompleted: reportSize()

    Repeater {
        model: area.table
        delegate: PlayerTile {
            id: tile
            required property var model
            table: area.table
            panel: model.panel
            cardServices: area.cardServices
            playerId: model.playerId
            playerName: model.name
            seatColor: model.seatColor
            isMe: model.isMe
            isTurn: model.isTurn
            lost: model.lost
            monarch: model.monarch
            initiative: model.initiative
            voteText: model.voteText
            voteTooltip: model.voteTooltip
            connection: model.connection
            track: model.video
            compact: model.compact
            canDraw: model.isMe && area.ownCanDraw
            canPlaceCounters: area.countersPlaced
            areas: model.isMe ? area.ownAreas : null
            rotate: model.isMe ? area.ownRotate : null
            tracking: model.isMe ? area.ownTracking : null

            x: model.box.x
            y: model.box.y
            width: model.box.width
            height: model.box.height
            z: model.z

            Behavior on x { enabled: area.animated; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            Behavior on y { enabled: area.animated; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            Behavior on width { enabled: area.animated; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            Behavior on height { enabled: area.animated; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        }
    }
}
