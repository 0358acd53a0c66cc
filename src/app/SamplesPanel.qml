import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App
import Hearthlark.GameScreen

// The recognition samples block of the lobby's "Advanced" section.
ColumnLayout {
    id: panel
    required property AppRootModel root
    readonly property SamplesPanelModel model: SamplesPanelModel { root: panel.root }
    objectName: "samplesPanel"
    spacing: 6

    // Counted again each time the section is shown.
    onVisibleChanged: if (visible) model.refresh()
    Component.onCompleted: if (visible) model.refresh()

    HlCheckBox {
        objectName: "saveSamplesBox"
        text: AppTexts.saveSamples
        bold: true
        checked: panel.model.saveSamples
        onToggled: panel.model.saveSamples = checked
        Layout.fillWidth: true
    }
    HlLabel {
        text: AppTexts.saveSamplesHint
        faint: true
        small: true
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        objectName: "samplesRow"
        visible: panel.model.countKnown
        Layout.fillWidth: true
        spacing: 8
        HlLabel {
            objectName: "samplesCount"
            text: panel.model.countText
            small: true
        }
        Item { Layout.fillWidth: true }
        HlButton {
            objectName: "exportSamplesButton"
            small: true
            text: AppTexts.exportSamples
            enabled: panel.model.canAct
            onClicked: panel.model.exportSamples()
        }
        HlButton {
            objectName: "clearSamplesButton"
            small: true
            danger: true
            text: AppTexts.clearSamples
            enabled: panel.model.canAct
            onClicked: panel.model.clearSamples()
        }
    }
    HlLabel {
        objectName: "samplesWarning"
        visible: text !== ""
        text: panel.model.warning
        color: Theme.danger
        small: true
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    HlLabel {
        objectName: "samplesNotice"
        visible: text !== ""
        text: panel.model.notice
        dim: true
        small: true
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
