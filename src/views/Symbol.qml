import QtQuick
import Velmora

// One named symbol, drawn from the icon font through the theme's table. A
// picture, not words: screen readers pass over it.
Text {
    property string name
    property real size: 13
    text: Theme.glyph(name)
    font: Theme.symbolFont(size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    Accessible.ignored: true
}
