import QtQuick
import Velmora

// An outlined capsule button: label, tinted fill and border in one colour.
// No hover effect and no animation of its own.
PlainButton {
    id: control
    property color color: Theme.paper

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusRadius: height / 2

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: Theme.textFont(12, Font.DemiBold)
        color: control.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: Theme.alpha(control.color, control.down ? 0.20 : 0.10)
        border.width: 1
        border.color: Theme.alpha(control.color, 0.30)
    }
}
