import QtQuick
import Velmora

// A small upper-case label above a heading. Screen readers get the words as
// written, not spelled out in capitals.
Item {
    property string text
    property color color: Theme.paperFaint

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible

    Text {
        textFormat: Text.PlainText
        id: label
        // Held to the width it is given: a long label (in some languages) wraps.
        width: parent.width
        wrapMode: Text.WordWrap
        text: parent.text.toUpperCase()
        color: parent.color
        font.family: Theme.textFace
        font.pointSize: 10.5 * Theme.pointScale
        font.weight: Font.DemiBold
        font.letterSpacing: 2.2
        Accessible.ignored: true
    }
}
