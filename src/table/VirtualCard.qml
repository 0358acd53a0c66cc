pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Hearthlark.Ui
import Hearthlark.Cards
import Hearthlark.Table

// One virtual card on a picture, centred on its point, its share of the picture's width wide and
// turned when tapped. Drag to move, drop off the picture to remove, click or right-click for its
// menu, keys to tap, copy and remove.
Item {
    id: card
    required property Item pictureLayer
    required property VirtualCardsModel cards
    required property CardServices services
    required property string cardId
    required property real pointX
    required property real pointY
    required property real share
    required property string name
    required property string img
    required property bool tapped
    required property string badge
    required property string accessibleName
    required property string toolTip

    // Window coordinates.
    signal menuRequested(point at)

    objectName: "virtualCard-" + cardId
    readonly property bool hovered: pointer.containsMouse
    readonly property point at: pointer.moved ? pointer.dragPosition : Qt.point(pointX, pointY)

    width: share * pictureLayer.width
    height: width * 88 / 63
    x: at.x * pictureLayer.width - width / 2
    y: at.y * pictureLayer.height - height / 2
    z: pointer.moved ? 1 : 0
    rotation: tapped ? 90 : 0
    Behavior on rotation {
        enabled: !pointer.moved
        NumberAnimation { duration: 150 }
    }
    opacity: pointer.outside ? 0.4 : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Keys.onPressed: event => event.accepted = card.cards.key(card.cardId, event.key, event.text)

    readonly property real cornerRadius: width * 0.0475

    Rectangle {
        objectName: "virtualCardShadow"
        anchors.fill: parent
        anchors.margins: -2
        anchors.topMargin: 2
        anchors.bottomMargin: -6
        radius: card.cornerRadius + 2
        color: "#66000000"
    }
    CardPicture {
        id: picture
        objectName: "virtualCardPicture"
        width: parent.width
        height: parent.height
        services: card.services
        source: card.img
        blockColor: "#3a3f4b"
    }
    Text {
        objectName: "virtualCardName"
        visible: picture.status !== CardPicture.Ready
        anchors.fill: parent
        anchors.margins: 6
        text: card.name
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
    }
    // The dashed outline, 2 px outside the card.
    Shape {
        objectName: "virtualCardOutline"
        x: -3
        y: -3
        width: card.width + 6
        height: card.height + 6
        opacity: card.hovered || card.activeFocus ? 1 : 0.7
        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 2]
            fillColor: "transparent"
            startX: 1; startY: 1
            PathLine { x: card.width + 5; y: 1 }
            PathLine { x: card.width + 5; y: card.height + 5 }
            PathLine { x: 1; y: card.height + 5 }
            PathLine { x: 1; y: 1 }
        }
    }
    Rectangle {
        objectName: "virtualCardBadge"
        visible: card.badge !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        width: badgeText.implicitWidth + 10
        height: badgeText.implicitHeight + 4
        radius: height / 2
        color: Theme.accent
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: card.badge
            color: Theme.accentInk
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            font.bold: true
        }
    }

    BoardDragArea {
        id: pointer
        objectName: "virtualCardDrag"
        anchors.fill: parent
        pictureLayer: card.pictureLayer
        focusTarget: card
        onTapped: at => card.menuRequested(at)
        onMenuRequested: at => card.menuRequested(at)
        onDropped: position => card.cards.drop(card.cardId, position)
    }
    HlToolTip {
        target: card
        text: card.toolTip
    }
}
