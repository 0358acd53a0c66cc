import QtQuick
import Hearthlark.Ui

// The card being identified, laid over the picture frame: its outline (the one found, else the
// one drawn) in the accent colour over a light fill, fading in, and a spinner on the clicked
// point while the answer is awaited. `mark`: {point, quad (a list of four points, maybe empty),
// busy}, in normalized picture coordinates.
Item {
    id: markLayer
    property var mark: null
    readonly property var quad: mark !== null && mark.quad !== undefined ? mark.quad : []

    Canvas {
        id: outline
        objectName: "identifyOutline"
        anchors.fill: parent
        visible: markLayer.quad.length === 4
        opacity: 0
        onVisibleChanged: if (visible) fadeIn.restart()
        NumberAnimation on opacity {
            id: fadeIn
            from: 0
            to: 1
            duration: 250
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const q = markLayer.quad
            if (q.length !== 4)
                return
            ctx.beginPath()
            ctx.moveTo(q[0].x * width, q[0].y * height)
            for (let i = 1; i < 4; ++i)
                ctx.lineTo(q[i].x * width, q[i].y * height)
            ctx.closePath()
            ctx.fillStyle = Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
            ctx.fill()
            ctx.lineWidth = 3
            ctx.lineJoin = "round"
            ctx.strokeStyle = Theme.accent
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: markLayer
            function onQuadChanged() { outline.requestPaint() }
        }
    }

    // A ring with a gap, turning.
    Item {
        objectName: "identifySpinner"
        visible: markLayer.mark !== null && markLayer.mark.busy === true
        width: 34
        height: 34
        x: markLayer.mark !== null ? markLayer.mark.point.x * markLayer.width - width / 2 : 0
        y: markLayer.mark !== null ? markLayer.mark.point.y * markLayer.height - height / 2 : 0
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "#80000000"
        }
        Canvas {
            anchors.fill: parent
            anchors.margins: 4
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 3
                ctx.lineCap = "round"
                ctx.strokeStyle = Theme.accent
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2 - 2, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: parent.visible
            }
        }
    }
}
