import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// The one status message at the bottom centre, with "Undo" when the message offers it.
Rectangle {
    id: toastView
    required property ToastState toast
    visible: toast.shown
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16
    radius: Theme.radius
    color: Theme.surface3
    border.color: Theme.border
    Accessible.role: Accessible.StatusBar
    Accessible.name: toast.text

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 12
        HlLabel {
            objectName: "toastText"
            text: toastView.toast.text
            wrapMode: Text.NoWrap
        }
        HlButton {
            objectName: "toastUndo"
            visible: toastView.toast.hasUndo
            small: true
            text: GameTexts.undo
            onClicked: toastView.toast.undo()
        }
    }
}
