import QtQuick
import Velmora

// A colour animation that follows a spring (see Spring).
ColorAnimation {
    property real response: 0.35
    property real dampingFraction: 1.0
    onResponseChanged: Springs.apply(this, response, dampingFraction)
    onDampingFractionChanged: Springs.apply(this, response, dampingFraction)
    Component.onCompleted: Springs.apply(this, response, dampingFraction)
}
