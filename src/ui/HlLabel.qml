import QtQuick
import Hearthlark.Ui

// Text in the theme's font; "dim", "faint" and "small" pick the secondary looks.
Text {
    property bool dim: false
    property bool faint: false
    property bool small: false
    color: faint ? Theme.textFaint : (dim ? Theme.textDim : Theme.text)
    font.family: Theme.fontFamily
    font.pixelSize: small ? Theme.fontSizeSmall : Theme.fontSize
    wrapMode: Text.Wrap
}
