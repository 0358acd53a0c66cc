pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App

// The lobby's "Advanced" section: the signaling server's address and the recognition samples.
ColumnLayout {
    id: section
    objectName: "advancedSection"
    required property AppRootModel app
    required property LobbyModel lobby
    spacing: 8

    HlLabel { text: AppTexts.signalLabel; dim: true; small: true }
    HlTextField {
        id: signalField
        objectName: "signalField"
        Layout.fillWidth: true
        mono: true
        text: section.lobby.signalUrl
        onTextEdited: section.lobby.signalUrl = signalField.text
        Connections {
            target: section.lobby
            function onSignalUrlChanged() {
                if (signalField.text !== section.lobby.signalUrl)
                    signalField.text = section.lobby.signalUrl
            }
        }
    }
    HlButton {
        objectName: "resetSignalButton"
        visible: section.lobby.showResetSignal
        small: true
        text: section.lobby.resetSignalText
        onClicked: section.lobby.resetSignalUrl()
    }
    HlLabel { text: AppTexts.signalHint; faint: true; small: true; Layout.fillWidth: true }
    // It reads the samples file through the table module, which the media's start loads.
    Loader {
        objectName: "samplesLoader"
        Layout.fillWidth: true
        Layout.topMargin: 8
        readonly property bool wanted: section.app.media !== null
        onWantedChanged: load()
        Component.onCompleted: load()
        function load() {
            if (wanted && status === Loader.Null)
                setSource("qrc:/Hearthlark/App/SamplesPanel.qml", { root: section.app })
        }
    }
}
