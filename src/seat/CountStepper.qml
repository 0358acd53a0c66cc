import QtQuick
import QtQuick.Controls.Basic as B
import Hearthlark.Ui
import Hearthlark.Seat

// A value between a "decrease" and an "increase" button: a click reports −1 or +1, with Shift
// held −5 or +5. The owner applies the change; the value shown is what it binds.
Row {
    id: stepper
    property real value: 0
    signal step(int delta)

    spacing: 4

    component StepButton: B.AbstractButton {
        id: button
        property string sign
        implicitWidth: 24
        implicitHeight: 24
        hoverEnabled: true
        Accessible.role: Accessible.Button
        contentItem: Text {
            text: button.sign
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: button.down ? Theme.surface1 : (button.hovered ? Theme.surface3 : Theme.surface2)
            border.color: Theme.border
        }
    }

    StepButton {
        objectName: "decrease"
        sign: "−"
        Accessible.name: SeatTexts.decrease
        onClicked: stepper.step(StepKeys.step(-1))
    }
    Text {
        objectName: "stepperValue"
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        text: stepper.value
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
    }
    StepButton {
        objectName: "increase"
        sign: "+"
        Accessible.name: SeatTexts.increase
        onClicked: stepper.step(StepKeys.step(1))
    }
}
