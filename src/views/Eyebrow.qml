import QtQuick
import Velmora

// A small upper-case label above a heading.
Item {
    property string text
    property color color: Theme.paperFaint

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        text: parent.text.toUpperCase()
        color: parent.color
        font.family: Theme.textFace
        font.pointSize: 10.5 * Theme.pointScale
        font.weight: Font.DemiBold
        font.letterSpacing: 2.2
    }
}
