pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Video

// The collapsible "Picture" section: the camera's own controls, or the hint that it has none.
ColumnLayout {
    id: root
    required property MediaSession session
    visible: section.shown
    spacing: 6

    PictureSectionModel {
        id: section
        objectName: "pictureModel"
        session: root.session
    }

    B.AbstractButton {
        id: toggle
        objectName: "pictureToggle"
        checkable: true
        Layout.fillWidth: true
        implicitHeight: 28
        contentItem: HlLabel {
            text: (toggle.checked ? "\u25BE " : "\u25B8 ") + "\u25D0 " + VideoTexts.picture
            dim: true
            small: true
            verticalAlignment: Text.AlignVCenter
        }
    }

    ColumnLayout {
        objectName: "pictureContent"
        visible: toggle.checked
        Layout.fillWidth: true
        spacing: 6

        HlLabel {
            objectName: "noPictureControls"
            visible: !section.hasControls
            Layout.fillWidth: true
            text: VideoTexts.noPictureControls
            faint: true
            small: true
        }

        HlCheckBox {
            objectName: "manualExposureBox"
            visible: section.showManualExposure
            checked: section.manualExposure
            onToggled: section.setManualExposure(checked)
            small: true
            text: VideoTexts.manualExposure
            hint: VideoTexts.manualExposureHint
        }
        HlCheckBox {
            objectName: "manualWhiteBalanceBox"
            visible: section.showManualWhiteBalance
            checked: section.manualWhiteBalance
            onToggled: section.setManualWhiteBalance(checked)
            small: true
            text: VideoTexts.manualWhiteBalance
        }

        Repeater {
            model: section.sliders
            delegate: RowLayout {
                id: row
                required property string name
                required property string label
                required property real minimum
                required property real maximum
                required property real step
                required property real value
                required property string valueText
                objectName: "slider-" + row.name
                Layout.fillWidth: true
                spacing: 8
                HlLabel { text: row.label; small: true; Layout.preferredWidth: 120 }
                B.Slider {
                    Layout.fillWidth: true
                    from: row.minimum
                    to: row.maximum
                    stepSize: row.step
                    value: row.value
                    onMoved: section.setSlider(row.name, value)
                }
                HlLabel { text: row.valueText; small: true; dim: true; Layout.preferredWidth: 48 }
            }
        }

        HlCheckBox {
            objectName: "holdExposureBox"
            visible: section.showHold
            checked: section.hold
            onToggled: section.setHold(checked)
            small: true
            text: VideoTexts.holdExposure
            hint: VideoTexts.holdExposureHint
        }
        HlButton {
            objectName: "resetPictureButton"
            visible: section.hasControls
            small: true
            text: VideoTexts.resetToAutomatic
            enabled: section.resetEnabled
            onClicked: section.reset()
        }
    }
}
