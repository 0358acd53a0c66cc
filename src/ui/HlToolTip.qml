import QtQuick
import QtQuick.Controls.Basic as B

// A control's tooltip, made only when it has a text (a tooltip per control is costly at start-up)
// and shown after 400 ms while the target is hovered. Place it inside the target.
Loader {
    id: tip
    required property Item target
    property string text: ""
    active: text !== ""
    sourceComponent: Component {
        B.ToolTip {
            parent: tip.target
            visible: tip.target.hovered === true
            text: tip.text
            delay: 400
        }
    }
}
