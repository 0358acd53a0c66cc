import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Video
import Hearthlark.Table
import Hearthlark.Seat
import Hearthlark.Cards

// One player's camera picture with the game drawn over it. From bottom to top: the picture (or
// its placeholder), the hit layer, the overlays, the drawing layer, the nameplate and markers,
// the action row and the hint line.
Item {
    id: tile
    objectName: "playerTile-" + playerId

    property TableModel table: null
    // The player's numbers (life, poison, commander damage, tax, counters, votes); none in tests
    // of the tile alone.
    property PlayerPanelModel panel: null
    property CardServices cardServices: null
    property string playerId: ""
    property string playerName: ""
    property color seatColor: Theme.accent
    property bool isMe: false
    property bool isTurn: false
    property bool lost: false
    property bool monarch: false
    property bool initiative: false
    property string voteText: ""
    property string voteTooltip: ""
    // The peer connection state, "absent" without a peer; unused on the own tile.
    property string connection: ""
    property TrackRef track: null
    property bool compact: false

    // Inputs given only where they apply (own tile): drawing a card outline by hand (while
    // tracking is on), the play areas {hint, ...}, camera rotation {degrees, turn()}, the tracking
    // switch {on, status, toggle()}.
    property bool canDraw: false
    // Whether counters can be placed; without it the "Add counter" button is not offered.
    property bool canPlaceCounters: true
    property var areas: null
    property var rotate: null
    property var tracking: null

    // Modes.
    property bool placing: false
    property bool drawing: false
    property bool editing: false

    // A picture point chosen while placing a counter.
    signal counterPointChosen(point point)
    onCounterPointChosen: point => {
        counterLayer.place(point)
        placing = false
    }

    component Marker: Rectangle {
        id: marker
        property alias text: markerText.text
        property color tint: Theme.text
        property string toolTipText: ""
        width: markerText.implicitWidth + 14
        height: 22
        radius: 11
        color: "#b3000000"
        border.color: tint
        border.width: 1
        Text {
            id: markerText
            anchors.centerIn: parent
            color: marker.tint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            font.weight: Font.DemiBold
        }
        HoverHandler {
            id: markerHover
        }
        B.ToolTip.visible: markerHover.hovered && toolTipText !== ""
        B.ToolTip.text: toolTipText
    }

    readonly property bool hasPicture: track !== null
    readonly property bool anyMode: placing || drawing || editing
    readonly property bool canEdit: areas !== null && areas !== undefined && !compact
    readonly property bool editingInForce: editing && hasPicture
    readonly property bool warn: !isMe && connection !== "connected" && connection !== "absent"
    readonly property rect frame: hasPicture ? picture.pictureFrame : Qt.rect(0, 0, width, height)

    function clearModes() {
        placing = false
        drawing = false
        editing = false
    }
    onCanDrawChanged: if (!canDraw) drawing = false
    onCanEditChanged: if (!canEdit) editing = false

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: tile.anyMode
        onActivated: tile.clearModes()
        onActivatedAmbiguously: tile.clearModes()
    }

    HoverHandler {
        id: hover
    }

    // Turn glow: 24 px of the seat colour, 30% at the tile's edge fading outwards.
    Repeater {
        model: tile.isTurn ? 6 : 0
        delegate: Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -1 - (index + 1) * 4
            radius: 10 + (index + 1) * 4
            color: "transparent"
            border.color: tile.seatColor
            border.width: 4
            opacity: 0.3 * (1 - index / 6)
        }
    }
    // Compact tiles float over the big one.
    Rectangle {
        visible: tile.compact
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: 12
        color: "#80000000"
    }

    Rectangle {
        id: body
        objectName: "tileBody"
        anchors.fill: parent
        radius: 10
        color: "black"
        clip: true

        VideoView {
            id: picture
            objectName: "tilePicture"
            anchors.fill: parent
            track: tile.track
            visible: tile.hasPicture
            onDimensions: {
                if (tile.table !== null)
                    tile.table.notePictureShown(tile.playerId)
            }
            layer.enabled: tile.lost
            layer.effect: ShaderEffect {
                fragmentShader: "qrc:/Hearthlark/Table/shaders/lost.frag.qsb"
            }
        }

        Column {
            objectName: "placeholder"
            visible: !tile.hasPicture
            anchors.centerIn: parent
            spacing: 8
            HlIcon {
                objectName: "placeholderIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !tile.isMe && tile.connection === "absent"
                name: "wifi-off"
                color: Theme.textDim
                size: 24
            }
            Text {
                objectName: "placeholderText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.isMe ? TableTexts.cameraOff
                                : (tile.connection === "absent" ? TableTexts.disconnected : TableTexts.connecting)
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: tile.compact ? Theme.fontSizeSmall : Theme.fontSize
            }
        }

        // Clicks on the picture: identify (or place a counter), and the tracked card's menu.
        MouseArea {
            id: hitLayer
            objectName: "hitLayer"
            anchors.fill: parent
            visible: tile.hasPicture
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            B.ToolTip.visible: containsMouse && !tile.anyMode
            B.ToolTip.text: TableTexts.identifyTooltip
            B.ToolTip.delay: 700
            onClicked: event => {
                const point = TableGeometry.picturePoint(Qt.size(width, height), picture.pictureSize,
                                                         Qt.point(event.x, event.y))
                if (point === undefined || tile.table === null)
                    return
                if (event.button === Qt.RightButton) {
                    const found = tile.table.trackedCardMenu(tile.playerId, point)
                    if (found === undefined)
                        return
                    trackedMenu.card = found.card
                    trackedMenu.title = found.title
                    trackedMenu.position = hitLayer.mapToItem(null, event.x, event.y)
                    trackedMenu.open()
                } else if (tile.placing) {
                    tile.counterPointChosen(point)
                } else {
                    tile.table.identifyRequested(tile.playerId, point)
                }
            }
        }

        // Laid over the picture frame.
        Item {
            id: frameLayer
            objectName: "frameLayer"
            x: tile.frame.x
            y: tile.frame.y
            width: tile.frame.width
            height: tile.frame.height

            VirtualCardLayer {
                anchors.fill: parent
                table: tile.table
                cardServices: tile.cardServices
                owner: tile.playerId
            }
            CounterLayer {
                id: counterLayer
                anchors.fill: parent
                table: tile.table
                owner: tile.playerId
                hasPicture: tile.hasPicture
                placing: tile.placing && tile.hasPicture
                compact: tile.compact
                onPointChosen: position => tile.counterPointChosen(position)
            }

            BoxDrawLayer {
                objectName: "boxDrawLayer"
                anchors.fill: parent
                visible: tile.drawing && tile.hasPicture
                enabled: visible
                onDone: rect => {
                    tile.drawing = false
                    if (tile.table)
                        tile.table.drawRequested(tile.playerId, [Qt.point(rect[0], rect[1]), Qt.point(rect[2], rect[1]),
                                                                 Qt.point(rect[2], rect[3]), Qt.point(rect[0], rect[3])])
                }
            }
        }
    }

    // Turn border and ring.
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: tile.isTurn ? tile.seatColor : "transparent"
    }
    Rectangle {
        objectName: "turnRing"
        visible: tile.isTurn
        anchors.fill: parent
        anchors.margins: -1
        radius: 11
        color: "transparent"
        border.width: 1
        border.color: tile.seatColor
    }

    // Name, seat colour, connection trouble; faded and inert while editing areas.
    Flow {
        id: nameplate
        objectName: "nameplate"
        x: tile.compact ? 6 : 10
        y: tile.compact ? 6 : 10
        width: tile.width * 0.6
        spacing: 6
        opacity: tile.editingInForce ? 0.15 : 1
        enabled: !tile.editingInForce

        Rectangle {
            id: pill
            height: tile.compact ? 22 : 28
            width: pillRow.implicitWidth + (tile.compact ? 14 : 20)
            radius: height / 2
            color: "#b3000000"
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    objectName: "seatDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: tile.compact ? 8 : 10
                    height: width
                    radius: width / 2
                    color: tile.seatColor
                }
                Text {
                    objectName: "nameText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.playerName
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: tile.compact ? 12 : Theme.fontSize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, nameplate.width - 60)
                }
                Text {
                    objectName: "youText"
                    visible: tile.isMe
                    anchors.verticalCenter: parent.verticalCenter
                    text: TableTexts.you
                    color: Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: tile.compact ? 12 : Theme.fontSize
                }
                Rectangle {
                    id: warningDot
                    objectName: "warningDot"
                    visible: tile.warn
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.warning
                    HoverHandler {
                        id: warningHover
                    }
                    B.ToolTip.visible: warningHover.hovered
                    B.ToolTip.text: tile.connection
                }
            }
        }
        Loader {
            objectName: "boardManaBadge"
            active: tile.panel !== null && tile.panel.hasBoard
            visible: active
            sourceComponent: Component {
                BoardManaBadge { player: tile.panel }
            }
        }
        Repeater {
            model: tile.panel !== null ? tile.panel.commanderBadges : []
            delegate: CommanderBadge {
                required property var modelData
                badge: modelData
                compact: tile.compact
            }
        }
    }

    // Life and the player's numbers, top right; the details popover opens over it.
    Loader {
        objectName: "lifePanelPlace"
        active: tile.panel !== null
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: tile.compact ? 6 : 10
        opacity: tile.editingInForce ? 0.15 : 1
        enabled: !tile.editingInForce
        sourceComponent: Component {
            LifePanel {
                player: tile.panel
                compact: tile.compact
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: tile.panel !== null
        sourceComponent: Component {
            PlayerDetails {
                player: tile.panel
                services: tile.cardServices
            }
        }
    }

    // Designations, bottom left; hidden on compact tiles.
    Row {
        id: markers
        objectName: "markers"
        visible: !tile.compact
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 6
        opacity: tile.editingInForce ? 0.15 : 1
        enabled: !tile.editingInForce

        Marker {
            objectName: "monarchMarker"
            visible: tile.monarch
            text: TableTexts.monarch
            tint: Theme.accent
        }
        Marker {
            objectName: "initiativeMarker"
            visible: tile.initiative
            text: TableTexts.initiative
            tint: "#9ecbff"
        }
        Marker {
            objectName: "outMarker"
            visible: tile.lost
            text: TableTexts.out
            tint: Theme.danger
        }
        Marker {
            objectName: "voteMarker"
            visible: tile.voteText !== ""
            text: tile.voteText
            tint: Theme.warning
            toolTipText: tile.voteTooltip
        }
    }

    // Actions, bottom right: faint until the pointer is over the tile or one of them has focus.
    FocusScope {
        id: actions
        objectName: "actionRow"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: tile.compact ? 6 : 10
        width: actionRow.implicitWidth
        height: actionRow.implicitHeight
        visible: tile.compact || (tile.hasPicture && !tile.editingInForce)
        opacity: hover.hovered || actions.activeFocus ? 1 : 0.35

        Row {
            id: actionRow
            spacing: 6

            HlIconButton {
                objectName: "spotlightButton"
                visible: tile.compact
                iconName: "maximize-2"
                toolTipText: TableTexts.spotlightTooltip(tile.playerName)
                Accessible.name: TableTexts.spotlight(tile.playerName)
                onClicked: if (tile.table) tile.table.spotlightPlayer(tile.playerId)
            }
            HlButton {
                objectName: "drawButton"
                visible: !tile.compact && tile.canDraw
                small: true
                primary: tile.drawing
                text: tile.drawing ? TableTexts.cancel : TableTexts.drawCard
                toolTipText: TableTexts.drawCardTooltip
                onClicked: tile.drawing = !tile.drawing
            }
            HlButton {
                objectName: "areasButton"
                visible: !tile.compact && tile.canEdit
                small: true
                text: TableTexts.areas
                toolTipText: TableTexts.areasTooltip
                onClicked: {
                    tile.placing = false
                    tile.drawing = false
                    tile.editing = true
                }
            }
            HlIconButton {
                objectName: "rotateButton"
                visible: !tile.compact && tile.rotate !== null && tile.rotate !== undefined
                iconName: "rotate-cw"
                toolTipText: visible ? TableTexts.rotateTooltip(tile.rotate.degrees) : ""
                Accessible.name: TableTexts.rotateCamera
                onClicked: tile.rotate.turn()
            }
            HlButton {
                id: trackingButton
                objectName: "trackingButton"
                readonly property bool on: visible && tile.tracking.on === true
                readonly property var status: visible ? (tile.tracking.status ?? ({})) : ({})
                visible: !tile.compact && tile.tracking !== null && tile.tracking !== undefined
                small: true
                readonly property bool unavailable: on && status.state === "unavailable"
                primary: on && !unavailable
                Accessible.checkable: true
                Accessible.checked: on
                text: TableTexts.trackingLabel(on, status)
                toolTipText: TableTexts.trackingTooltip(on, status)
                onClicked: tile.tracking.toggle()
                contentItem: Text {
                    text: trackingButton.text
                    font: trackingButton.font
                    color: trackingButton.unavailable ? Theme.warning
                                                      : (trackingButton.primary ? Theme.accentInk : Theme.text)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
            HlButton {
                objectName: "counterButton"
                visible: !tile.compact && tile.canPlaceCounters
                small: true
                primary: tile.placing
                text: tile.placing ? TableTexts.cancel : TableTexts.addCounter
                toolTipText: TableTexts.addCounterTooltip
                onClicked: tile.placing = !tile.placing
            }
        }
    }

    // What the current mode expects, top centre.
    Row {
        objectName: "hintLine"
        visible: tile.placing || tile.drawing || tile.editingInForce
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        spacing: 0
        Accessible.role: Accessible.StatusBar
        Accessible.name: hintText.text + TableTexts.escKey + hintTail.text

        Text {
            id: hintText
            objectName: "hintText"
            anchors.verticalCenter: parent.verticalCenter
            text: tile.placing ? TableTexts.placingHint
                  : tile.drawing ? TableTexts.drawingHint
                  : ((tile.areas && tile.areas.hint ? tile.areas.hint : "") + TableTexts.editingSeparator)
            color: Theme.text
            style: Text.Outline
            styleColor: "black"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
        KeyCap {
            anchors.verticalCenter: parent.verticalCenter
            text: TableTexts.escKey
        }
        Text {
            id: hintTail
            objectName: "hintTail"
            anchors.verticalCenter: parent.verticalCenter
            text: tile.placing || tile.drawing ? TableTexts.toCancel : TableTexts.whenDone
            color: Theme.text
            style: Text.Outline
            styleColor: "black"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    ContextMenu {
        id: trackedMenu
        property var card: null
        items: [{ text: TableTexts.untrack, toolTip: TableTexts.untrackTooltip }]
        onActivated: {
            if (tile.table)
                tile.table.untrackRequested(tile.playerId, card)
            close()
        }
    }
}
