pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Hearthlark.Ui
import Hearthlark.Cards

// One card read closely: a modal window 380 px wide over a dimmed backdrop, centred in the program's
// window, showing the large CardView, "Loading <name>…" meanwhile or the lookup's error. Escape, a
// press on the backdrop or the close button close it. Place it anywhere; `model.open` shows it.
Item {
    id: cardWindow
    required property CardWindowModel model

    Connections {
        target: cardWindow.model
        function onIsOpenChanged() {
            if (cardWindow.model.isOpen)
                popup.open()
            else
                popup.close()
        }
    }

    B.Popup {
        id: popup
        objectName: "cardWindowPopup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: 380
        height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
        padding: 16
        modal: true
        dim: true
        focus: true
        closePolicy: B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutside
        onClosed: cardWindow.model.close()

        T.Overlay.modal: Rectangle {
            objectName: "cardWindowBackdrop"
            color: Qt.rgba(0, 0, 0, 0.6)
        }
        background: Rectangle {
            color: Theme.surface1
            border.color: Theme.border
            radius: Theme.radius
        }

        contentItem: Flickable {
            objectName: "cardWindow"
            Accessible.role: Accessible.Dialog
            Accessible.name: cardWindow.model.title
            implicitHeight: column.implicitHeight
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: column
                width: parent.width
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    HlLabel {
                        objectName: "cardWindowTitle"
                        Layout.fillWidth: true
                        text: cardWindow.model.title
                        font.pixelSize: Theme.fontSizeHeading
                        font.weight: Font.DemiBold
                    }
                    HlIconButton {
                        objectName: "cardWindowClose"
                        iconName: "x"
                        toolTipText: cardWindow.model.closeText
                        onClicked: popup.close()
                    }
                }

                HlLabel {
                    objectName: "cardWindowLoading"
                    Layout.fillWidth: true
                    visible: cardWindow.model.loading
                    text: cardWindow.model.loadingText
                    dim: true
                }

                HlLabel {
                    objectName: "cardWindowError"
                    Layout.fillWidth: true
                    visible: cardWindow.model.errorText !== ""
                    text: cardWindow.model.errorText
                    color: Theme.danger
                }

                CardView {
                    objectName: "cardWindowView"
                    Layout.fillWidth: true
                    visible: cardWindow.model.loaded
                    services: cardWindow.model.services
                    card: cardWindow.model.card
                    large: true
                }
            }
        }
    }
}
