import QtQuick
import Velmora
import QtQuick.Controls.Basic as C

// A plain tooltip in the window's dark look.
C.ToolTip {
    id: tip
    delay: 600
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: Theme.textFont(11.5, Font.Medium)
        color: Theme.paper
    }
    background: Rectangle {
        radius: 6
        color: Theme.inkRaised
        border.width: 1
        border.color: Theme.hairline
    }
}
