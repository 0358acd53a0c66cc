import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// The game screen's top bar, left to right: the game code and its hide toggle, the connection,
// the last mesh error, the turn and its button, day or night, the camera layout, microphone and
// camera, the dice tray's place, the table menu, the sidebar toggle and "Leave".
Rectangle {
    id: bar
    required property GameScreenModel screen
    signal arrangeSeats()
    implicitHeight: 52
    color: Theme.surface1

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        B.AbstractButton {
            id: codeChip
            objectName: "codeChip"
            hoverEnabled: true
            Accessible.name: GameTexts.copyCodeTip
            implicitHeight: 32
            implicitWidth: chipRow.implicitWidth + 20
            onClicked: bar.screen.copyCode()
            contentItem: Item {
                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        objectName: "codeText"
                        text: bar.screen.codeText
                        color: Theme.text
                        font.family: Theme.monoFamily
                        font.pixelSize: Theme.fontSize
                        font.letterSpacing: 1
                    }
                    HlIcon { name: "copy"; color: Theme.textDim }
                }
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: codeChip.down ? Theme.surface1 : (codeChip.hovered ? Theme.surface3 : Theme.surface2)
                border.color: codeChip.visualFocus ? Theme.accent : Theme.border
            }
            HlToolTip { target: codeChip; text: GameTexts.copyCodeTip }
        }

        HlIconButton {
            objectName: "hideCode"
            iconName: bar.screen.hideCode ? "eye-off" : "eye"
            active: bar.screen.hideCode
            checkable: true
            checked: bar.screen.hideCode
            toolTipText: bar.screen.hideCode ? GameTexts.showCodeTip : GameTexts.hideCodeTip
            onClicked: bar.screen.hideCode = !bar.screen.hideCode
        }

        B.AbstractButton {
            id: badge
            objectName: "connectionBadge"
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            Accessible.name: GameTexts.signalingTip + bar.screen.signalStatus
            implicitHeight: 28
            implicitWidth: badgeRow.implicitWidth + 16
            contentItem: Item {
                RowLayout {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        objectName: "statusDot"
                        width: 8
                        height: 8
                        radius: 4
                        color: bar.screen.signalStatus === "open" ? Theme.ok
                             : bar.screen.signalStatus === "connecting" ? Theme.warning : Theme.danger
                    }
                    HlIcon { name: "users"; color: Theme.textDim }
                    HlLabel {
                        objectName: "connectedCount"
                        text: bar.screen.connectedCount
                        wrapMode: Text.NoWrap
                    }
                }
            }
            background: Rectangle { radius: 14; color: Theme.surface2 }
            HlToolTip { target: badge; text: GameTexts.signalingTip + bar.screen.signalStatus }
        }

        HlLabel {
            objectName: "meshError"
            visible: text !== ""
            text: bar.screen.lastError
            color: Theme.danger
            small: true
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            Layout.maximumWidth: 260
        }

        Item { Layout.fillWidth: true }

        Row {
            objectName: "turnDisplay"
            spacing: 8
            HlLabel {
                visible: bar.screen.started
                text: bar.screen.turnHeading
                font.weight: Font.DemiBold
                font.letterSpacing: 1
                wrapMode: Text.NoWrap
            }
            HlLabel {
                objectName: "turnPlayer"
                text: bar.screen.started ? bar.screen.turnPlayer : GameTexts.notStarted
                color: bar.screen.started && bar.screen.turnColor.valid ? bar.screen.turnColor : Theme.textDim
                font.weight: bar.screen.started ? Font.DemiBold : Font.Normal
                wrapMode: Text.NoWrap
            }
        }

        HlButton {
            objectName: "turnButton"
            small: true
            primary: !bar.screen.started || bar.screen.myTurn
            text: !bar.screen.started ? GameTexts.randomFirstPlayer
                : (bar.screen.myTurn ? GameTexts.endTurn : GameTexts.passTurn)
            toolTipText: !bar.screen.started ? "" : (bar.screen.myTurn ? GameTexts.endTurnTip : GameTexts.passTurnTip)
            onClicked: bar.screen.started ? bar.screen.passTurn() : bar.screen.randomFirstPlayer()
        }

        Rectangle {
            objectName: "dayBadge"
            visible: bar.screen.day !== ""
            implicitHeight: 28
            implicitWidth: dayRow.implicitWidth + 16
            radius: 14
            color: Theme.surface2
            RowLayout {
                id: dayRow
                anchors.centerIn: parent
                spacing: 6
                HlIcon { name: bar.screen.day === "day" ? "sun" : "moon"; color: Theme.accent }
                HlLabel { text: bar.screen.day; wrapMode: Text.NoWrap }
            }
        }

        Item { Layout.fillWidth: true }

        Row {
            objectName: "layoutSwitch"
            spacing: 2
            Accessible.role: Accessible.Grouping
            Accessible.name: GameTexts.layoutGroup
            Repeater {
                model: [
                    { id: "spotlight", icon: "spotlight", tip: GameTexts.spotlightTip },
                    { id: "grid", icon: "layout-grid", tip: GameTexts.gridTip },
                    { id: "pip", icon: "pip", tip: GameTexts.pipTip }
                ]
                HlIconButton {
                    required property var modelData
                    objectName: "layout-" + modelData.id
                    iconName: modelData.icon
                    toolTipText: modelData.tip
                    active: bar.screen.layout === modelData.id
                    checkable: true
                    checked: active
                    onClicked: bar.screen.layout = modelData.id
                }
            }
        }

        HlIconButton {
            objectName: "micButton"
            iconName: bar.screen.micOn ? "mic" : "mic-off"
            danger: !bar.screen.micOn
            toolTipText: bar.screen.micOn ? GameTexts.muteTip : GameTexts.unmuteTip
            onClicked: bar.screen.toggleMic()
        }
        HlIconButton {
            objectName: "camButton"
            iconName: bar.screen.camOn ? "video" : "video-off"
            danger: !bar.screen.camOn
            toolTipText: bar.screen.camOn ? GameTexts.cameraOffTip : GameTexts.cameraOnTip
            onClicked: bar.screen.toggleCam()
        }

        DiceTray {
            screen: bar.screen
        }

        HlIconButton {
            id: menuButton
            objectName: "tableMenuButton"
            iconName: "menu"
            toolTipText: GameTexts.gameActionsTip
            active: tableMenu.opened
            onClicked: tableMenu.opened ? tableMenu.close() : tableMenu.open()
            TableMenu {
                id: tableMenu
                y: menuButton.height + 4
                x: menuButton.width - width
                screen: bar.screen
                onArrangeSeats: bar.arrangeSeats()
            }
        }

        HlIconButton {
            objectName: "sidebarButton"
            iconName: "panel-right"
            active: bar.screen.sidebarOpen
            toolTipText: GameTexts.sidebarTip
            onClicked: bar.screen.sidebarOpen = !bar.screen.sidebarOpen
        }

        HlButton {
            objectName: "leaveButton"
            small: true
            danger: true
            text: GameTexts.leave
            onClicked: bar.screen.leave()
        }
    }
}
