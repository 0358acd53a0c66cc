pragma ComponentBehavior: Bound
import QtQuick
import Hearthlark.Ui

// A row of mana pips: {colours, text, wide, ring} each (the commander badge's cost with the tax
// added). A pip is a 16 px circle, a wide one a rounded rectangle with 4 px beside its text; a
// hybrid is split along the diagonal with a hard edge, first colour upper left; the pip that
// carries the tax has a 2 px ring in the accent colour.
Row {
    id: view
    property var pips: []
    spacing: 2

    Repeater {
        model: view.pips
        delegate: Item {
            id: pip
            required property var modelData
            required property int index
            readonly property bool hybrid: modelData.colours.length > 1
            readonly property real radius: modelData.wide ? 5 : 8
            objectName: "pip" + index
            width: modelData.wide ? Math.max(16, label.implicitWidth + 8) : 16
            height: 16

            Rectangle {
                anchors.fill: parent
                visible: !pip.hybrid
                radius: pip.radius
                color: pip.modelData.colours[0]
            }
            // Two colours meeting on the diagonal from the upper right to the lower left.
            Canvas {
                anchors.fill: parent
                visible: pip.hybrid
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    const w = width, h = height, r = pip.radius
                    // The edge runs at 45 degrees through the centre: x + y = (w + h) / 2.
                    const c = (w + h) / 2, l = w + h
                    ctx.reset()
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, w, h, r, r)
                    ctx.clip()
                    ctx.fillStyle = pip.modelData.colours[0]
                    ctx.fillRect(0, 0, w, h)
                    ctx.fillStyle = pip.modelData.colours[1]
                    ctx.beginPath(); ctx.moveTo(c + l, -l); ctx.lineTo(c - l, l); ctx.lineTo(c + l, l); ctx.closePath(); ctx.fill()
                }
            }
            Rectangle {
                objectName: "ring"
                visible: pip.modelData.ring === true
                anchors.fill: parent
                anchors.margins: -2
                radius: pip.radius + 2
                color: "transparent"
                border.color: Theme.accent
                border.width: 2
            }
            Text {
                id: label
                anchors.centerIn: parent
                text: pip.modelData.text
                color: "#14161b"
                font.family: Theme.monoFamily
                font.pixelSize: 10
                font.bold: true
            }
        }
    }
}
