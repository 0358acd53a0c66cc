import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.GameLog

// The "Game log" tab: one row per shown line (time, sentence, delete button), the card tracking
// toggle above them, and the hints for an empty log and for a log whose lines are all hidden.
// Every text and rule is in the model.
Item {
    id: view
    required property GameLogModel logModel

    implicitWidth: 320
    implicitHeight: 400

    HlLabel {
        objectName: "logEmptyHint"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: view.logModel.empty
        dim: true
        text: view.logModel.emptyHint
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !view.logModel.empty
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            visible: view.logModel.trackingCount > 0

            Item { Layout.fillWidth: true }

            B.AbstractButton {
                id: toggle
                objectName: "logTrackingToggle"
                readonly property bool hiding: view.logModel.hideTracking
                checkable: true
                checked: hiding
                hoverEnabled: true
                padding: 4
                leftPadding: 8
                rightPadding: 8
                Accessible.name: toggleLabel.text
                Accessible.description: view.logModel.toggleTooltip
                onClicked: view.logModel.hideTracking = !hiding

                contentItem: Row {
                    spacing: 6
                    HlIcon {
                        objectName: "logTrackingIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        name: toggle.hiding ? "eye" : "eye-off"
                        color: toggle.hiding ? Theme.accent : Theme.textDim
                        size: 14
                    }
                    Text {
                        id: toggleLabel
                        objectName: "logTrackingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.logModel.toggleText
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
                background: Rectangle {
                    implicitHeight: 26
                    radius: Theme.radiusSmall
                    color: toggle.down || toggle.checked ? Theme.surface1 : (toggle.hovered ? Theme.surface3 : Theme.surface2)
                    border.color: toggle.checked || toggle.visualFocus ? Theme.accent : Theme.border
                    border.width: 1
                }
                B.ToolTip {
                    objectName: "logTrackingTooltip"
                    visible: toggle.hovered
                    text: view.logModel.toggleTooltip
                    delay: 400
                }
            }
        }

        HlLabel {
            objectName: "logAllHiddenHint"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: view.logModel.allHidden
            dim: true
            text: view.logModel.allHiddenHint
        }

        ListView {
            id: list
            objectName: "logList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !view.logModel.allHidden
            clip: true
            spacing: 2
            model: view.logModel
            boundsBehavior: Flickable.StopAtBounds
            B.ScrollBar.vertical: B.ScrollBar { }

            delegate: Item {
                id: line
                objectName: "logRow"
                required property int index
                required property string timeText
                required property string sentence
                required property bool deletable
                width: ListView.view.width
                implicitHeight: Math.max(sentenceText.implicitHeight, removeSlot.implicitHeight) + 4

                HoverHandler { id: rowHover }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    spacing: 8

                    Text {
                        objectName: "logTime"
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        text: line.timeText
                        color: Theme.textFaint
                        font.family: Theme.monoFamily
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    Text {
                        id: sentenceText
                        objectName: "logSentence"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        text: line.sentence
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        color: Theme.text
                        linkColor: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSize
                        onLinkActivated: link => view.logModel.activateLink(link)
                        HoverHandler {
                            cursorShape: sentenceText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                        }
                    }
                    Item {
                        id: removeSlot
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 24
                        implicitHeight: 24
                        visible: line.deletable && view.logModel.canDelete

                        HlIconButton {
                            id: remove
                            objectName: "logDelete"
                            anchors.fill: parent
                            iconName: "trash-2"
                            toolTipText: view.logModel.deleteTooltip
                            Accessible.name: view.logModel.deleteText
                            // Kept in the tab order while faded out, so the keyboard reaches it.
                            focusPolicy: Qt.TabFocus
                            opacity: rowHover.hovered || activeFocus ? 1 : 0
                            onClicked: view.logModel.deleteLine(line.index)
                        }
                    }
                }
            }

            // The end marker: kept in view whenever the number of shown lines changes.
            footer: Item {
                objectName: "logEnd"
                width: ListView.view ? ListView.view.width : 0
                height: 1
            }

            // Also when the list first gets its size, so it opens at the newest line.
            onCountChanged: Qt.callLater(list.positionViewAtEnd)
            onHeightChanged: Qt.callLater(list.positionViewAtEnd)
        }
    }
}
