import QtQuick
import Velmora

// A number animation that follows a spring of the given response (seconds)
// and damping fraction, for as long as the spring takes to settle.
NumberAnimation {
    property real response: 0.35
    property real dampingFraction: 1.0
    onResponseChanged: Springs.apply(this, response, dampingFraction)
    onDampingFractionChanged: Springs.apply(this, response, dampingFraction)
    Component.onCompleted: Springs.apply(this, response, dampingFraction)
}
