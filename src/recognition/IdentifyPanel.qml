import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Cards
import Hearthlark.Recognition

// "Identified card": the open identification's progress, card, alternatives and search. Placed
// by the game screen; every text and rule comes from the model.
Rectangle {
    id: panel
    objectName: "identifyPanel"
    required property IdentifyPanelModel model

    width: 320
    // At most the window's height less 80; longer content scrolls.
    property real maxHeight: 600
    height: Math.min(content.implicitHeight + 28, maxHeight)
    color: Theme.surface1
    border.color: Theme.border
    radius: Theme.radius
    visible: model !== null && model.open
    Accessible.role: Accessible.Dialog
    Accessible.name: model.label

    // A press inside the panel stays in it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: panel.model.open
        context: Qt.WindowShortcut
        onActivated: panel.model.close()
        onActivatedAmbiguously: panel.model.close()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 14
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: B.ScrollBar { }

        ColumnLayout {
            id: content
            width: scroller.width
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                HlLabel {
                    objectName: "identifyHeading"
                    Layout.fillWidth: true
                    text: panel.model.heading
                    font.weight: Font.DemiBold
                }
                HlIconButton {
                    objectName: "identifyClose"
                    iconName: "x"
                    toolTipText: panel.model.closeText
                    Accessible.name: panel.model.closeText
                    onClicked: panel.model.close()
                }
            }

            HlLabel {
                objectName: "identifyError"
                Layout.fillWidth: true
                visible: panel.model.errorText !== ""
                text: panel.model.errorText
                color: Theme.danger
            }

            ColumnLayout {
                objectName: "identifyWaiting"
                Layout.fillWidth: true
                visible: panel.model.waiting
                spacing: 8
                HlLabel {
                    objectName: "identifyWaitingText"
                    Layout.fillWidth: true
                    text: panel.model.waitingText
                    color: panel.model.waitingFailed ? Theme.danger : Theme.textDim
                }
                Rectangle {
                    objectName: "identifyProgress"
                    visible: panel.model.loading
                    Layout.fillWidth: true
                    height: 6
                    radius: 3
                    color: Theme.surface3
                    Rectangle {
                        objectName: "identifyProgressFill"
                        width: parent.width * panel.model.progressPercent / 100
                        height: parent.height
                        radius: 3
                        color: Theme.accent
                    }
                }
                HlLabel {
                    objectName: "identifyHint"
                    visible: panel.model.loading
                    text: panel.model.hint
                    faint: true
                    small: true
                }
            }

            ColumnLayout {
                objectName: "identifyCard"
                Layout.fillWidth: true
                visible: panel.model.hasCard
                spacing: 8

                Rectangle {
                    objectName: "identifyBadge"
                    Layout.alignment: Qt.AlignLeft
                    implicitWidth: badgeText.implicitWidth + 16
                    implicitHeight: 24
                    radius: 12
                    color: "transparent"
                    border.color: panel.model.badgeSure ? Theme.ok : Theme.warning
                    HlLabel {
                        id: badgeText
                        objectName: "identifyBadgeText"
                        anchors.centerIn: parent
                        text: panel.model.badgeText
                        small: true
                        color: panel.model.badgeSure ? Theme.ok : Theme.warning
                        wrapMode: Text.NoWrap
                    }
                }

                Loader {
                    objectName: "identifyCardPlace"
                    Layout.fillWidth: true
                    active: panel.model.services !== null && panel.model.canShow
                    sourceComponent: Component {
                        CardView {
                            objectName: "identifyCardView"
                            services: panel.model.services
                            card: panel.model.card
                        }
                    }
                }
                Rectangle {
                    objectName: "identifyCardPlaceholder"
                    visible: !panel.model.canShow
                    Layout.fillWidth: true
                    Layout.preferredHeight: width * 88 / 63
                    radius: Theme.radius
                    color: Theme.surface2
                    border.color: Theme.border
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    HlButton {
                        objectName: "identifyShowToTable"
                        Layout.fillWidth: true
                        primary: true
                        enabled: panel.model.canShow
                        text: panel.model.showToTableText
                        onClicked: panel.model.showToTable()
                    }
                    ShowToMenu {
                        objectName: "identifyShowTo"
                        players: panel.model.players
                        disabled: !panel.model.canShow
                        onPick: (player) => panel.model.showTo(player)
                    }
                }
            }

            Loader {
                objectName: "identifySearchPlace"
                Layout.fillWidth: true
                z: 1
                active: panel.model.services !== null && panel.model.searchVisible
                visible: active
                sourceComponent: Component {
                    CardSearchBox {
                        objectName: "identifySearch"
                        services: panel.model.services
                        placeholder: panel.model.searchPlaceholder
                        onPick: (name) => panel.model.pickName(name)
                    }
                }
            }
            HlLabel {
                objectName: "identifySearchError"
                Layout.fillWidth: true
                visible: panel.model.searchError !== ""
                text: panel.model.searchError
                color: Theme.danger
                small: true
            }

            ColumnLayout {
                objectName: "identifyTracking"
                Layout.fillWidth: true
                visible: panel.model.hasTracking
                spacing: 4
                HlLabel {
                    text: panel.model.trackingTitle
                    dim: true
                    small: true
                }
                HlLabel {
                    objectName: "identifyTrackingLine"
                    Layout.fillWidth: true
                    text: panel.model.trackingLine
                    textFormat: Text.StyledText
                    wrapMode: Text.WordWrap
                    small: true
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: panel.model.trackingOffers
                        delegate: HlButton {
                            id: offer
                            required property var modelData
                            required property int index
                            objectName: "identifyTrackingOffer"
                            small: true
                            primary: modelData.primary
                            text: modelData.text
                            toolTipText: modelData.tooltip ?? ""
                            onClicked: panel.model.applyTracking(offer.index)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "identifyCandidates"
                Layout.fillWidth: true
                visible: panel.model.showCandidates
                spacing: 4
                HlLabel {
                    text: panel.model.otherMatchesText
                    dim: true
                    small: true
                }
                Repeater {
                    model: panel.model.candidates
                    delegate: B.AbstractButton {
                        id: candidate
                        required property var modelData
                        required property int index
                        objectName: "identifyCandidate" + index
                        Layout.fillWidth: true
                        implicitHeight: 30
                        hoverEnabled: true
                        Accessible.name: modelData.name
                        onClicked: panel.model.select(index)
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: candidate.hovered ? Theme.surface3 : Theme.surface2
                            border.color: candidate.modelData.selected ? Theme.accent : "transparent"
                            border.width: 1
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            HlLabel {
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                text: candidate.modelData.name
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }
                            HlLabel {
                                Layout.rightMargin: 8
                                text: candidate.modelData.detail
                                faint: true
                                small: true
                                wrapMode: Text.NoWrap
                            }
                        }
                    }
                }
            }

            HlLabel {
                objectName: "identifyFooter"
                Layout.fillWidth: true
                visible: text !== ""
                text: panel.model.footer
                faint: true
                small: true
            }
        }
    }
}
