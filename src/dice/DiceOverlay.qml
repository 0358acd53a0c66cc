import QtQuick
import Hearthlark.Ui
import Hearthlark.Dice

// Over the whole window, above the table, taking no pointer input: the stage the 3D dice are
// thrown on, and the caption of the roll being presented.
Item {
    id: overlay
    objectName: "diceOverlay"
    required property DiceOverlayModel model
    enabled: false

    Item {
        id: stage
        objectName: "diceStage"
        anchors.fill: parent
        Component.onCompleted: overlay.model.stage = stage
    }

    Rectangle {
        id: caption
        objectName: "diceCaption"
        readonly property bool shown: overlay.model.captionShown
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? 72 : 56
        opacity: shown ? 1 : 0
        visible: opacity > 0
        width: captionText.implicitWidth + 36
        height: captionText.implicitHeight + 18
        radius: Theme.radius
        color: Theme.surface2
        border.width: 2
        border.color: overlay.model.captionShown ? overlay.model.captionColor : "transparent"

        Behavior on opacity { NumberAnimation { duration: caption.shown ? 250 : 0; easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: caption.shown ? 250 : 0; easing.type: Easing.OutCubic } }

        HlLabel {
            id: captionText
            objectName: "diceCaptionText"
            anchors.centerIn: parent
            text: overlay.model.captionText
            font.pixelSize: Theme.fontSizeLarge
            font.bold: true
            wrapMode: Text.NoWrap
        }
    }
}
