pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Hearthlark.Ui
import Hearthlark.Video

// Four handles dragged onto the corners of the play area over the upright picture. Saving hands
// back the corners; Escape anywhere cancels.
ColumnLayout {
    id: root
    property TrackRef track: null
    // The corners it opens with (a list of four points), or null for the default ones.
    property var corners: null
    signal saved(var corners)
    signal cleared()
    signal cancelled()
    spacing: 10

    KeystoneEditorModel {
        id: editor
        objectName: "keystoneModel"
        initialCorners: root.corners
        editorSize: Qt.size(preview.width, preview.height)
        pictureSize: preview.pictureSize
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: width * 9 / 16
        color: "black"
        radius: Theme.radiusSmall
        clip: true

        VideoView {
            id: preview
            objectName: "keystonePreview"
            anchors.fill: parent
            track: root.track
        }

        // Exactly over the picture.
        Item {
            id: layer
            objectName: "keystoneLayer"
            x: editor.pictureFrame.x
            y: editor.pictureFrame.y
            width: editor.pictureFrame.width
            height: editor.pictureFrame.height

            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: editor.valid ? Theme.accent : Theme.danger
                    strokeWidth: 2
                    fillColor: editor.valid ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                                           : Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.15)
                    PathPolyline {
                        path: editor.corners.concat([editor.corners[0]]).map(p => Qt.point(p.x * layer.width, p.y * layer.height))
                    }
                }
            }

            Repeater {
                model: 4
                delegate: Rectangle {
                    id: handle
                    required property int index
                    readonly property point corner: editor.corners[handle.index]
                    objectName: "keystoneHandle" + handle.index
                    width: 20
                    height: 20
                    radius: 10
                    x: handle.corner.x * layer.width - 10
                    y: handle.corner.y * layer.height - 10
                    color: Theme.accent
                    border.color: "white"
                    border.width: handle.activeFocus ? 3 : 2
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Slider
                    Accessible.name: editor.handleNames[handle.index]
                    Accessible.description: editor.handleValues[handle.index]
                    Accessible.focusable: true

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        acceptedButtons: Qt.LeftButton
                        preventStealing: true
                        cursorShape: Qt.SizeAllCursor
                        onPressed: handle.forceActiveFocus()
                        onPositionChanged: (mouse) => {
                            editor.dragTo(handle.index, mapToItem(preview, mouse.x, mouse.y))
                        }
                    }
                }
            }
        }
    }

    HlLabel {
        objectName: "keystoneHint"
        Layout.fillWidth: true
        small: true
        dim: true
        textFormat: Text.StyledText
        text: VideoTexts.keystoneHint
              + (editor.valid ? "" : "<font color=\"" + Theme.danger + "\">" + editor.invalidText + "</font>")
    }

    RowLayout {
        spacing: 8
        HlButton {
            objectName: "useThisViewButton"
            primary: true
            text: VideoTexts.useThisView
            enabled: editor.valid
            onClicked: root.saved(editor.corners)
        }
        HlButton {
            objectName: "stopStraighteningButton"
            visible: editor.canStop
            text: VideoTexts.stopStraightening
            onClicked: root.cleared()
        }
        HlButton {
            objectName: "cancelKeystoneButton"
            text: VideoTexts.cancel
            onClicked: root.cancelled()
        }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.cancelled()
    }
}
