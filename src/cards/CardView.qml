pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Hearthlark.Ui
import Hearthlark.Cards

// One card: its picture, Flip and Scryfall, the title and cost, the type line, the rules text and
// the printing with the stats. `large` is the CardWindow's form.
ColumnLayout {
    id: view
    required property CardServices services
    required property var card
    property bool large: false
    spacing: 8

    CardViewModel {
        id: cardModel
        objectName: "cardViewModel"
        services: view.services
        card: view.card
        large: view.large
    }

    CardPicture {
        id: picture
        objectName: "cardPicture"
        Layout.fillWidth: true
        Layout.preferredHeight: width * picture.aspect
        services: view.services
        source: cardModel.picture
        blockColor: Theme.surface3
    }

    RowLayout {
        Layout.fillWidth: true
        HlButton {
            objectName: "flipButton"
            visible: cardModel.canFlip
            small: true
            text: cardModel.flipText
            onClicked: cardModel.flip()
        }
        Item { Layout.fillWidth: true }
        HlButton {
            objectName: "scryfallButton"
            small: true
            enabled: cardModel.hasScryfallPage
            text: cardModel.scryfallText
            onClicked: cardModel.openScryfall()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        HlLabel {
            objectName: "cardName"
            Layout.fillWidth: true
            text: cardModel.name
            font.pixelSize: view.large ? Theme.fontSizeHeading : Theme.fontSizeLarge
            font.weight: Font.DemiBold
        }
        HlLabel {
            objectName: "cardCost"
            visible: cardModel.manaCost !== ""
            text: cardModel.manaCost
            dim: true
            font.family: Theme.monoFamily
            wrapMode: Text.NoWrap
        }
    }

    HlLabel {
        objectName: "cardTypeLine"
        Layout.fillWidth: true
        visible: cardModel.typeLine !== ""
        text: cardModel.typeLine
        dim: true
        small: true
    }

    HlLabel {
        objectName: "cardText"
        Layout.fillWidth: true
        visible: cardModel.oracleText !== ""
        text: cardModel.oracleText
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.fillWidth: true
        HlLabel {
            objectName: "cardPrinting"
            Layout.fillWidth: true
            text: cardModel.printing
            dim: true
            small: true
        }
        HlLabel {
            objectName: "cardStats"
            visible: cardModel.stats !== ""
            text: cardModel.stats
            font.weight: Font.Bold
            wrapMode: Text.NoWrap
        }
    }
}
