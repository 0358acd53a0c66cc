pragma ComponentBehavior: Bound
import QtQuick
import Hearthlark.Cards
import Hearthlark.Table

// The virtual cards on one player's picture, laid exactly over the picture frame, with the menu
// of the card clicked. Presses outside the cards pass through to the picture.
Item {
    id: overlay
    objectName: "virtualCardLayer"
    property TableModel table: null
    property CardServices cardServices: null
    property string owner: ""
    readonly property alias cards: cardsModel

    visible: cardsModel.count > 0

    VirtualCardsModel {
        id: cardsModel
        table: overlay.table
        owner: overlay.owner
    }

    Repeater {
        model: cardsModel
        delegate: VirtualCard {
            id: shown
            pictureLayer: overlay
            cards: cardsModel
            services: overlay.cardServices
            onMenuRequested: at => {
                menu.opener = shown
                menu.cardId = cardId
                menu.title = cardsModel.menuTitle(cardId)
                menu.items = cardsModel.menuItems(cardId)
                menu.position = at
                menu.open()
            }
        }
    }

    ContextMenu {
        id: menu
        objectName: "virtualCardMenu"
        property string cardId: ""
        // The card the menu is for takes the keyboard back when the menu closes.
        property Item opener: null
        onClosed: {
            if (opener)
                opener.forceActiveFocus(Qt.PopupFocusReason)
            opener = null
        }
        onActivated: index => {
            const action = menu.items[index].action
            menu.close()
            cardsModel.activate(menu.cardId, action)
        }
    }
}
