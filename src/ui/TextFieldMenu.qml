pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui

// The edit menu of a text field: cut, copy, paste, delete, select all.
B.Menu {
    id: menu
    required property Item target
    readonly property bool hasSelection: target.selectedText.length > 0
    readonly property bool editable: !target.readOnly && target.echoMode === TextInput.Normal

    function openAt(x: real, y: real) {
        target.forceActiveFocus()
        popup(target, x, y)
    }

    B.MenuItem { text: "Cut"; enabled: menu.hasSelection && menu.editable; onTriggered: menu.target.cut() }
    B.MenuItem { text: "Copy"; enabled: menu.hasSelection && menu.target.echoMode === TextInput.Normal; onTriggered: menu.target.copy() }
    B.MenuItem { text: "Paste"; enabled: !menu.target.readOnly && menu.target.canPaste; onTriggered: menu.target.paste() }
    B.MenuItem { text: "Delete"; enabled: menu.hasSelection && !menu.target.readOnly; onTriggered: menu.target.remove(menu.target.selectionStart, menu.target.selectionEnd) }
    B.MenuSeparator { }
    B.MenuItem { text: "Select All"; enabled: menu.target.length > 0; onTriggered: menu.target.selectAll() }
}
