import QtQuick
import Velmora
import QtQuick.Templates as T

// A button the keyboard reaches: Tab stops on it, Space or Return presses it,
// and the focus ring shows while it has keyboard focus. Screen readers read it
// as a button named by Accessible.name (its text unless set).
T.Button {
    id: control

    // Corner radius of the control's shape, for the focus ring.
    property real focusRadius: 6
    // Off where the ring is drawn elsewhere (inside a clipped parent).
    property bool drawsFocusRing: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    focusPolicy: Qt.TabFocus
    hoverEnabled: false
    background: null

    Accessible.role: Accessible.Button
    Accessible.name: text

    function keyPress(event) {
        event.accepted = true
        if (!event.isAutoRepeat) control.clicked()
    }
    Keys.onReturnPressed: (event) => keyPress(event)
    Keys.onEnterPressed: (event) => keyPress(event)

    Component.onCompleted: AccessibleControls.track(control)

    FocusRing {
        shown: control.visualFocus && control.drawsFocusRing
        innerRadius: control.focusRadius
    }
}
