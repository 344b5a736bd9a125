import QtQuick
import Velmora
import QtQuick.Templates as T

// A button the keyboard reaches: Tab stops on it, Space or Return presses it,
// and the window's focus ring goes around it while it has keyboard focus.
// Screen readers read it as a button named by Accessible.name (its text
// unless set).
T.Button {
    id: control

    // Corner radius of the control's shape, for the focus ring.
    property real focusRadius: 6
    // What the focus ring goes around, when not the button itself.
    property Item focusRingHost: null

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    focusPolicy: Qt.TabFocus
    hoverEnabled: false
    background: null

    Accessible.role: Accessible.Button
    Accessible.name: text
    AccessibleControl.tracked: true
    // A hidden control is not there for screen readers either.
    Accessible.ignored: !visible
}
