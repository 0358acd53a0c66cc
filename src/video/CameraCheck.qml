import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Video

// The lobby's camera check: the own final picture as the table and the recognition will see it,
// with every choice of camera, quality, rotation, straightening, picture and microphone.
ColumnLayout {
    id: root
    objectName: "cameraCheck"
    required property MediaSession session
    spacing: 12

    CameraCheckModel {
        id: check
        objectName: "cameraCheckModel"
        session: root.session
        onVideoFilePickerRequested: picker.open()
    }

    // The view's own state: whether the keystone editor is open.
    QtObject {
        id: viewState
        property bool editing: false
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        HlLabel {
            text: VideoTexts.cameraCheck
            font.weight: Font.Bold
            Layout.fillWidth: true
        }
        HlIconButton {
            objectName: "rotateButton"
            visible: check.rotationAvailable
            iconName: "rotate-cw"
            toolTipText: check.rotateTooltip
            onClicked: check.rotate()
        }
        HlIconButton {
            objectName: "straightenButton"
            visible: check.showStraighten
            iconName: "scan"
            active: check.straightened
            toolTipText: check.straightenTooltip
            onClicked: viewState.editing = true
        }
        HlIconButton {
            objectName: "cameraButton"
            iconName: check.camOn ? "video" : "video-off"
            danger: !check.camOn
            toolTipText: check.cameraTooltip
            onClicked: check.toggleCamera()
        }
        HlIconButton {
            objectName: "micButton"
            iconName: check.micOn ? "mic" : "mic-off"
            danger: !check.micOn
            toolTipText: check.micTooltip
            onClicked: check.toggleMic()
        }
    }

    Loader {
        objectName: "keystoneEditorLoader"
        Layout.fillWidth: true
        active: viewState.editing && check.upright !== null
        visible: active
        sourceComponent: editorComponent
    }
    Component {
        id: editorComponent
        KeystoneEditor {
            objectName: "keystoneEditor"
            track: check.upright
            corners: check.corners
            onSaved: (corners) => { check.saveCorners(corners); viewState.editing = false }
            onCleared: { check.clearCorners(); viewState.editing = false }
            onCancelled: viewState.editing = false
        }
    }

    Rectangle {
        objectName: "preview"
        visible: !(viewState.editing && check.upright !== null)
        Layout.fillWidth: true
        Layout.preferredHeight: width * 9 / 16
        color: "black"
        radius: Theme.radiusSmall
        clip: true

        VideoView {
            objectName: "previewVideo"
            anchors.fill: parent
            track: check.video
        }
        HlLabel {
            objectName: "previewText"
            visible: text !== ""
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: check.previewText
            color: check.previewIsError ? Theme.danger : Theme.textDim
        }
        Rectangle {
            objectName: "resolutionBadge"
            visible: check.badgeText !== ""
            x: 8
            y: 8
            width: badgeLabel.implicitWidth + 12
            height: badgeLabel.implicitHeight + 6
            radius: Theme.radiusSmall
            color: Qt.rgba(Theme.bg.r, Theme.bg.g, Theme.bg.b, 0.75)
            HlLabel {
                id: badgeLabel
                objectName: "resolutionBadgeText"
                anchors.centerIn: parent
                text: check.badgeText
                small: true
                font.family: Theme.monoFamily
            }
        }
    }

    HlLabel {
        objectName: "cameraHint"
        Layout.fillWidth: true
        text: check.hintText
        faint: true
        small: true
    }

    HlLabel {
        objectName: "darkWarning"
        visible: text !== ""
        Layout.fillWidth: true
        text: check.darkWarning
        color: Theme.warning
        small: true
    }

    PictureSection {
        objectName: "pictureSection"
        Layout.fillWidth: true
        session: root.session
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Selector {
            objectName: "cameraSelector"
            Layout.fillWidth: true
            label: VideoTexts.cameraLabel
            options: check.cameraOptions
            selected: check.cameraIndex
            onChosen: (index) => check.chooseCamera(index)
        }
        Selector {
            objectName: "qualitySelector"
            Layout.preferredWidth: 170
            label: VideoTexts.qualityLabel
            options: check.qualityOptions
            selected: check.qualityIndex
            onChosen: (index) => check.chooseQuality(index)
        }
    }
    Selector {
        objectName: "micSelector"
        Layout.fillWidth: true
        label: VideoTexts.microphoneLabel
        options: check.micOptions
        selected: check.micIndex
        onChosen: (index) => check.chooseMic(index)
    }

    FileDialog {
        id: picker
        objectName: "videoFilePicker"
        nameFilters: [VideoTexts.videoFilesFilter]
        onAccepted: check.chooseVideoFile(picker.selectedFile)
    }
}
