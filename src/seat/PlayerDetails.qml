import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Cards
import Hearthlark.Seat

// The player's details over the tile's top right: commander damage taken, counters, commander
// tax, designations, the removal vote (other players' tiles) and the own commanders (own tile).
// Open while PlayerPanelModel.detailsOpen; closes on Close, a press outside and Escape.
// `services` may be null: then the commander search is left out.
B.Popup {
    id: popup
    required property PlayerPanelModel player
    property CardServices services: null

    width: 310
    height: parent ? Math.min(implicitHeight, parent.height - 20) : implicitHeight
    x: parent ? parent.width - width - 10 : 0
    y: 10
    padding: 12
    modal: false
    closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutside

    Component.onCompleted: if (player.detailsOpen) open()
    onClosed: player.detailsOpen = false
    Connections {
        target: popup.player
        function onDetailsOpenChanged() { popup.player.detailsOpen ? popup.open() : popup.close() }
    }

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface1
        border.color: Theme.border
    }

    component Heading: HlLabel {
        Layout.fillWidth: true
        Layout.topMargin: 8
        dim: true
        small: true
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
    }
    component Hint: HlLabel {
        Layout.fillWidth: true
        faint: true
        small: true
    }

    contentItem: Flickable {
        objectName: "detailsScroll"
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.player.detailsTitle
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: B.ScrollBar { }

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                HlLabel {
                    objectName: "detailsName"
                    Layout.fillWidth: true
                    text: popup.player.name
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                HlButton {
                    objectName: "detailsClose"
                    small: true
                    text: SeatTexts.close
                    onClicked: popup.close()
                }
            }

            Heading { text: SeatTexts.damageHeading }
            Hint {
                objectName: "noOpponents"
                visible: popup.player.noOpponents
                text: SeatTexts.noOpponents
            }
            Repeater {
                model: popup.player.damageRows
                delegate: RowLayout {
                    id: damageRow
                    required property var modelData
                    required property int index
                    objectName: "damageRow" + index
                    Layout.fillWidth: true
                    Rectangle {
                        width: 10
                        height: 10
                        radius: 5
                        color: damageRow.modelData.colour
                    }
                    HlLabel {
                        Layout.fillWidth: true
                        text: damageRow.modelData.label
                        small: true
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    CountStepper {
                        objectName: "damageStepper" + damageRow.index
                        value: damageRow.modelData.value
                        onStep: (delta) => popup.player.changeCommanderDamage(damageRow.modelData.source,
                                                                              damageRow.modelData.slot, delta)
                    }
                }
            }
            Hint { text: SeatTexts.damageHint }

            Heading { text: SeatTexts.countersHeading }
            Repeater {
                model: popup.player.counterRows
                delegate: RowLayout {
                    id: counterRow
                    required property var modelData
                    Layout.fillWidth: true
                    HlLabel {
                        Layout.fillWidth: true
                        text: counterRow.modelData.label
                        small: true
                    }
                    CountStepper {
                        objectName: "counterStepper-" + counterRow.modelData.key
                        value: counterRow.modelData.value
                        onStep: (delta) => popup.player.changeCounter(counterRow.modelData.key, delta)
                    }
                }
            }

            Heading { text: SeatTexts.taxHeading }
            Repeater {
                model: popup.player.taxRows
                delegate: RowLayout {
                    id: taxRow
                    required property var modelData
                    Layout.fillWidth: true
                    HlLabel {
                        Layout.fillWidth: true
                        text: taxRow.modelData.label
                        small: true
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    CountStepper {
                        objectName: "taxStepper" + taxRow.modelData.slot
                        value: taxRow.modelData.value
                        onStep: (delta) => popup.player.changeTax(taxRow.modelData.slot, delta)
                    }
                }
            }
            Hint {
                objectName: "taxHint"
                text: popup.player.taxHint
            }

            Heading { text: SeatTexts.designationsHeading }
            RowLayout {
                Layout.fillWidth: true
                HlButton {
                    objectName: "monarchButton"
                    small: true
                    text: popup.player.monarchText
                    onClicked: popup.player.toggleMonarch()
                }
                HlButton {
                    objectName: "initiativeButton"
                    small: true
                    text: popup.player.initiativeText
                    onClicked: popup.player.toggleInitiative()
                }
            }

            ColumnLayout {
                objectName: "tableSection"
                visible: popup.player.showTable
                Layout.fillWidth: true
                spacing: 6
                Heading { text: SeatTexts.tableHeading }
                Hint {
                    objectName: "voteHint"
                    visible: popup.player.voteOpen
                    text: popup.player.voteHint
                }
                HlButton {
                    objectName: "agreeButton"
                    visible: popup.player.voteOpen
                    small: true
                    warning: true
                    text: popup.player.voteButtonText
                    enabled: !popup.player.voted
                    onClicked: popup.player.vote()
                }
                RowLayout {
                    visible: !popup.player.voteOpen && popup.player.confirming
                    HlButton {
                        objectName: "startVoteButton"
                        small: true
                        warning: true
                        text: SeatTexts.startVote
                        onClicked: popup.player.startVote()
                    }
                    HlButton {
                        objectName: "cancelVoteButton"
                        small: true
                        text: SeatTexts.cancel
                        onClicked: popup.player.cancelRemoval()
                    }
                }
                HlButton {
                    objectName: "removeButton"
                    visible: !popup.player.voteOpen && !popup.player.confirming
                    small: true
                    text: SeatTexts.removeFromTable
                    toolTipText: SeatTexts.removeFromTableTip
                    onClicked: popup.player.askRemoval()
                }
                Hint { text: SeatTexts.tableHint }
            }

            ColumnLayout {
                objectName: "ownCommanders"
                visible: popup.player.showOwnCommanders
                Layout.fillWidth: true
                spacing: 6
                Heading { text: popup.player.ownCommandersHeading }
                Repeater {
                    model: popup.player.commanders
                    delegate: RowLayout {
                        id: ownRow
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        HlLabel {
                            Layout.fillWidth: true
                            text: ownRow.modelData
                            small: true
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                        }
                        HlButton {
                            objectName: "removeCommander" + ownRow.index
                            small: true
                            text: SeatTexts.removeCommander
                            onClicked: popup.player.removeCommander(ownRow.index)
                        }
                    }
                }
                Loader {
                    objectName: "commanderSearch"
                    Layout.fillWidth: true
                    active: popup.player.showSearch && popup.services !== null
                    visible: active
                    sourceComponent: CardSearchBox {
                        services: popup.services
                        placeholder: popup.player.searchPlaceholder
                        onPick: (name) => popup.player.addCommander(name)
                    }
                }
            }
        }
    }
}
