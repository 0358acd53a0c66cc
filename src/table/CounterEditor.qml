pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Video
import Hearthlark.Seat
import Hearthlark.Table

// The editor of the selected counter, beside its point in the counter layer: kind, value, label,
// Remove and Done. It closes on Escape and on a press outside it; closing clears the selection.
B.Popup {
    id: editor
    objectName: "counterEditor"
    required property CardCountersModel counters
    // The layer laid over the picture; the editor is placed in its coordinates.
    required property Item pictureLayer
    readonly property var counter: counters.selected
    readonly property string counterId: counter.id ?? ""
    readonly property point placed: BoardRules.counterEditorPlacement(Qt.point(counter.x ?? 0.5, counter.y ?? 0.5),
                                                                      Qt.size(pictureLayer.width, pictureLayer.height),
                                                                      Qt.size(width, implicitHeight))

    parent: pictureLayer
    x: placed.x
    y: placed.y
    width: 220
    padding: 12
    modal: false
    // The chip keeps the keyboard: its keys go on working while the editor is open.
    focus: false
    // A press in the kind list (a popup of its own) is not one outside the editor.
    closePolicy: kind.box.popup.visible ? B.Popup.CloseOnEscape : (B.Popup.CloseOnEscape | B.Popup.CloseOnPressOutside)

    // The selection follows the model; the chip a closing press lands on still sees its own
    // selection, so clicking the selected chip closes the editor rather than reopening it.
    onCounterIdChanged: {
        if (counterId !== "")
            open()
        else
            close()
    }
    onClosed: {
        const id = editor.counterId
        Qt.callLater(() => editor.counters.deselect(id))
    }

    background: Rectangle {
        objectName: "counterEditorBox"
        color: Theme.surface2
        border.color: Theme.border
        border.width: 1
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: BoardTexts.editCounter

        // Escape closes it wherever the keyboard is (the chip keeps it while the editor is open).
        Shortcut {
            sequences: [StandardKey.Cancel]
            enabled: editor.opened
            onActivated: editor.close()
            onActivatedAmbiguously: editor.close()
        }
        Selector {
            id: kind
            objectName: "counterKind"
            Layout.fillWidth: true
            label: BoardTexts.counterType
            options: editor.counters.kindLabels
            selected: editor.counter.kindIndex ?? 0
            onChosen: index => editor.counters.setKind(editor.counterId, index)
        }
        RowLayout {
            Layout.fillWidth: true
            HlButton {
                objectName: "counterDecrease"
                text: "\u2212"
                Accessible.name: BoardTexts.decrease
                onClicked: editor.counters.adjust(editor.counterId, StepKeys.step(-1))
            }
            Text {
                objectName: "counterEditorValue"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: editor.counter.valueText ?? ""
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.bold: true
            }
            HlButton {
                objectName: "counterIncrease"
                text: "+"
                Accessible.name: BoardTexts.increase
                onClicked: editor.counters.adjust(editor.counterId, StepKeys.step(1))
            }
        }
        HlTextField {
            id: labelField
            objectName: "counterLabel"
            Layout.fillWidth: true
            maximumLength: 40
            placeholderText: editor.counter.placeholder ?? ""
            Accessible.name: BoardTexts.label
            text: editor.counter.label ?? ""
            onTextEdited: editor.counters.setLabel(editor.counterId, text)
            onAccepted: editor.close()
        }
        RowLayout {
            Layout.fillWidth: true
            HlButton {
                objectName: "counterRemove"
                Layout.fillWidth: true
                danger: true
                text: BoardTexts.remove
                onClicked: {
                    editor.counters.removeCounter(editor.counterId)
                    editor.close()
                }
            }
            HlButton {
                objectName: "counterDone"
                Layout.fillWidth: true
                text: BoardTexts.done
                onClicked: editor.close()
            }
        }
    }
}
