pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.App

// The start screen: a name, then a new game, a game by its code, or the last game again.
Rectangle {
    id: view
    objectName: "lobbyView"
    required property AppRootModel app
    readonly property bool narrow: width <= 860
    color: Theme.bg

    LobbyModel {
        id: lobby
        objectName: "lobbyModel"
        root: view.app
    }

    B.ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: page
            width: Math.min(1040, view.width - 48)
            x: (view.width - width) / 2
            spacing: 20

            Item { Layout.preferredHeight: 12 }

            // Filled by the update banner when an update is available.
            Item {
                objectName: "updateBannerSlot"
                Layout.fillWidth: true
                Layout.preferredHeight: childrenRect.height
            }

            Rectangle {
                objectName: "lobbyCard"
                Layout.fillWidth: true
                Layout.preferredHeight: card.implicitHeight + 56
                radius: Theme.radius
                color: Theme.surface1
                border.color: Theme.border

                GridLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 28
                    columns: view.narrow ? 1 : 2
                    columnSpacing: 32
                    rowSpacing: 28

                    ColumnLayout {
                        id: left
                        objectName: "lobbyLeftColumn"
                        Layout.preferredWidth: view.narrow ? -1 : 380
                        Layout.maximumWidth: view.narrow ? Number.POSITIVE_INFINITY : 380
                        Layout.fillWidth: view.narrow
                        Layout.alignment: Qt.AlignTop
                        spacing: 12

                        RowLayout {
                            spacing: 14
                            Image {
                                // Read once the media has started, right after the first frame,
                                // which therefore loads no image reader.
                                source: view.app.media !== null ? "qrc:/Hearthlark/App/icon.svg" : ""
                                sourceSize: Qt.size(40, 40)
                                asynchronous: true
                                Layout.preferredWidth: 40
                                Layout.preferredHeight: 40
                            }
                            ColumnLayout {
                                spacing: 2
                                HlLabel {
                                    text: AppTexts.productName
                                    font.pixelSize: Theme.fontSizeHeading
                                    font.weight: Font.Bold
                                }
                                HlLabel { text: AppTexts.tagline; dim: true }
                            }
                        }

                        Item { Layout.preferredHeight: 4 }
                        HlLabel { text: AppTexts.nameLabel; dim: true; small: true }
                        HlTextField {
                            id: nameField
                            objectName: "nameField"
                            Layout.fillWidth: true
                            placeholderText: AppTexts.namePlaceholder
                            maximumLength: lobby.maxNameLength
                            text: lobby.name
                            focus: true
                            onTextEdited: lobby.name = nameField.text
                            Component.onCompleted: forceActiveFocus()
                        }

                        HlButton {
                            objectName: "rejoinButton"
                            visible: lobby.hasRejoin
                            Layout.fillWidth: true
                            text: "\u21BA" + lobby.rejoinText
                            // Its tooltip is made at the first hover, not before the first frame.
                            toolTipText: hovered ? AppTexts.rejoinTooltip : ""
                            enabled: lobby.canJoin
                            onClicked: lobby.rejoin()
                        }

                        HlButton {
                            objectName: "createButton"
                            Layout.fillWidth: true
                            primary: true
                            large: true
                            text: AppTexts.createGame
                            enabled: lobby.canJoin
                            onClicked: lobby.createGame()
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                            HlLabel { text: AppTexts.orJoinOne; faint: true; small: true }
                            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                        }

                        HlLabel { text: AppTexts.codeLabel; dim: true; small: true }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            HlTextField {
                                id: codeField
                                objectName: "codeField"
                                Layout.fillWidth: true
                                mono: true
                                placeholderText: AppTexts.codePlaceholder
                                font.capitalization: Font.AllUppercase
                                font.letterSpacing: 3
                                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                echoMode: lobby.hideCode ? TextInput.Password : TextInput.Normal
                                passwordCharacter: "\u25CF"
                                text: lobby.code
                                onTextEdited: {
                                    lobby.code = codeField.text
                                    if (codeField.text !== lobby.code)
                                        codeField.text = lobby.code
                                }
                                onAccepted: lobby.joinCode()
                            }
                            HlButton {
                                objectName: "joinButton"
                                text: AppTexts.joinGame
                                enabled: lobby.canJoinCode
                                onClicked: lobby.joinCode()
                            }
                        }

                        HlLabel {
                            objectName: "nameHint"
                            visible: !lobby.canJoin
                            text: AppTexts.nameHint
                            faint: true
                            small: true
                            Layout.fillWidth: true
                        }

                        // The collapsed "Advanced" section.
                        HlDisclosure {
                            id: advancedToggle
                            objectName: "advancedToggle"
                            Layout.fillWidth: true
                            text: AppTexts.advanced
                        }
                        // Made when first opened, by address, so that the first frame makes none of it.
                        Loader {
                            id: advanced
                            objectName: "advancedLoader"
                            Layout.fillWidth: true
                            visible: advancedToggle.checked
                            Connections {
                                target: advancedToggle
                                function onCheckedChanged() {
                                    if (advancedToggle.checked && advanced.status === Loader.Null)
                                        advanced.setSource("qrc:/Hearthlark/App/AdvancedSection.qml",
                                                           { app: view.app, lobby: lobby })
                                }
                            }
                        }
                    }

                    // Filled by the camera check.
                    Rectangle {
                        objectName: "cameraCheckSlot"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 300
                        Layout.preferredHeight: cameraCheck.implicitHeight + 40
                        radius: Theme.radius
                        color: Theme.surface2
                        border.color: Theme.border

                        // Made once the media has started, right after the lobby's first frame. It is
                        // loaded by its address so that what only it needs (video output, file
                        // dialog) is not loaded before that frame either.
                        Loader {
                            id: cameraCheck
                            objectName: "cameraCheckLoader"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 20
                            readonly property QtObject session: view.app.media
                            onSessionChanged: load()
                            Component.onCompleted: load()
                            function load() {
                                if (session && status === Loader.Null)
                                    setSource("qrc:/Hearthlark/Video/CameraCheck.qml", { session: session })
                            }
                        }
                        HlLabel {
                            objectName: "cameraCheckPending"
                            visible: cameraCheck.status !== Loader.Ready
                            x: 20
                            y: 20
                            text: AppTexts.cameraCheck
                            font.weight: Font.Bold
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "footer"
                Layout.fillWidth: true
                spacing: 6
                HlLabel {
                    objectName: "versionLabel"
                    visible: text !== ""
                    text: view.app.versionText
                    faint: true
                    small: true
                }
                HlLabel {
                    objectName: "legalNotice"
                    Layout.fillWidth: true
                    text: AppTexts.legalNotice
                    textFormat: Text.StyledText
                    linkColor: Theme.textDim
                    faint: true
                    font.pixelSize: 11
                    onLinkActivated: (link) => view.app.openExternal(link)
                    HoverHandler { cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
