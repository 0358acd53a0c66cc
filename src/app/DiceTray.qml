import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// The top bar's dice: how many, one button per die size, a coin, and whether rolls are thrown in 3D.
// Rolling closes the menu and keeps the count.
HlIconButton {
    id: tray
    objectName: "diceTrayButton"
    required property GameScreenModel screen
    iconName: "dices"
    toolTipText: GameTexts.rollDiceTip
    active: menu.opened
    onClicked: menu.opened ? menu.close() : menu.open()

    B.Popup {
        id: menu
        objectName: "diceTray"
        y: tray.height + 4
        x: tray.width - width
        padding: 10
        closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutsideParent
        background: Rectangle {
            color: Theme.surface2
            radius: Theme.radiusSmall
            border.color: Theme.border
        }

        contentItem: ColumnLayout {
            spacing: 8
            RowLayout {
                spacing: 6
                HlLabel {
                    text: GameTexts.howMany
                    wrapMode: Text.NoWrap
                    Layout.fillWidth: true
                }
                HlIconButton {
                    objectName: "fewerDice"
                    iconName: "minus"
                    toolTipText: GameTexts.fewerDice
                    enabled: tray.screen.diceCount > 1
                    onClicked: tray.screen.diceCount = tray.screen.diceCount - 1
                }
                HlLabel {
                    objectName: "diceCount"
                    text: tray.screen.diceCount
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: 24
                }
                HlIconButton {
                    objectName: "moreDice"
                    iconName: "plus"
                    toolTipText: GameTexts.moreDice
                    enabled: tray.screen.diceCount < 10
                    onClicked: tray.screen.diceCount = tray.screen.diceCount + 1
                }
            }
            GridLayout {
                columns: 3
                rowSpacing: 6
                columnSpacing: 6
                Repeater {
                    model: [4, 6, 8, 10, 12, 20]
                    HlButton {
                        required property int modelData
                        objectName: "die" + modelData
                        small: true
                        Layout.fillWidth: true
                        text: tray.screen.diceCount, tray.screen.dieLabel(modelData)
                        onClicked: {
                            tray.screen.rollDice(modelData)
                            menu.close()
                        }
                    }
                }
            }
            HlButton {
                objectName: "flipCoin"
                small: true
                Layout.fillWidth: true
                text: GameTexts.flipCoin
                onClicked: {
                    tray.screen.rollDice(2)
                    menu.close()
                }
            }
            HlCheckBox {
                objectName: "show3dDice"
                text: GameTexts.show3dDice
                checked: tray.screen.dice3d
                onToggled: tray.screen.dice3d = checked
            }
        }
    }
}
