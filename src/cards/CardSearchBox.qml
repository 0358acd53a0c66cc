pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Cards

// A card name field with suggestions from the card database, listed below it over whatever
// follows. Announces itself as a combo box with a list of suggestions.
Item {
    id: box
    required property CardServices services
    property string placeholder: ""
    property bool takeFocus: false
    property bool includeExtras: false
    readonly property alias expanded: search.expanded
    signal pick(string name)

    implicitWidth: 260
    implicitHeight: field.implicitHeight
    AccessibleExpansion.expanded: search.expanded
    Accessible.role: Accessible.ComboBox
    Accessible.name: search.placeholder

    CardSearchModel {
        id: search
        objectName: "cardSearchModel"
        services: box.services
        includeExtras: box.includeExtras
        placeholder: box.placeholder
        onPicked: (name) => box.pick(name)
        onExpandedChanged: expanded ? list.open() : list.close()
    }

    HlTextField {
        id: field
        objectName: "cardSearchField"
        anchors.fill: parent
        leftPadding: 34
        placeholderText: search.placeholder
        text: search.text
        onTextEdited: search.text = text
        onActiveFocusChanged: if (activeFocus) search.focused()
        Keys.onPressed: (event) => { event.accepted = search.key(event.key) }

        // A magnifying glass.
        Item {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: "transparent"
                border.color: Theme.textFaint
                border.width: 2
            }
            Rectangle {
                x: 8
                y: 10
                width: 6
                height: 2
                rotation: 45
                color: Theme.textFaint
            }
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: search.expanded
        onActivated: search.close()
    }

    B.Popup {
        id: list
        objectName: "cardSuggestions"
        y: field.height + 4
        width: box.width
        height: Math.min(320, rows.contentHeight + topPadding + bottomPadding)
        padding: 4
        focus: false
        closePolicy: B.Popup.CloseOnPressOutsideParent
        onClosed: search.close()
        background: Rectangle {
            color: Theme.surface2
            border.color: Theme.border
            radius: Theme.radiusSmall
        }

        ListView {
            id: rows
            objectName: "cardSuggestionList"
            anchors.fill: parent
            clip: true
            model: search.suggestions
            boundsBehavior: Flickable.StopAtBounds
            B.ScrollBar.vertical: B.ScrollBar { }
            Accessible.role: Accessible.List

            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                objectName: "suggestion" + index
                width: ListView.view.width
                height: 30
                radius: Theme.radiusSmall
                color: index === search.highlighted ? Theme.surface3 : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: name
                Accessible.selected: index === search.highlighted

                HlLabel {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    verticalAlignment: Text.AlignVCenter
                    text: row.name
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: search.hover(row.index)
                    onPressed: search.pick(row.index)
                }
            }
        }
    }

    Component.onCompleted: {
        search.shown()
        if (box.takeFocus)
            field.forceActiveFocus()
    }
}
