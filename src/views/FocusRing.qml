import QtQuick
import Velmora

// The keyboard focus ring: a 2-point mint line just outside its parent,
// shown only while `shown` (by default, while the parent control has focus
// that came from the keyboard, never after a click).
Rectangle {
    id: ring

    property bool shown: parent !== null && parent.visualFocus === true
    // The corner radius of what the ring goes around; the ring keeps its curve.
    property real innerRadius: 0
    // From the edge of the control to the ring's inner edge.
    readonly property real gap: 2

    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: innerRadius > 0 ? innerRadius + gap + border.width : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.mint
    antialiasing: true
    visible: shown
    Accessible.ignored: true
}
