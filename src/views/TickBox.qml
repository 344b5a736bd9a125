import QtQuick
import Velmora
import QtQuick.Templates as T

// The tri-state box of category headers (regular) and item rows (small).
// It shows what it is given and runs `run` (the design's action) when clicked
// or when Space is pressed while it has focus. Screen readers read a check
// box, checked, unchecked or mixed, named by Accessible.name.
T.AbstractButton {
    id: box

    property int checkState: CheckState.Off
    property color color: Theme.mint
    property bool small: false
    property var run: null
    // Corner radius of the box, for the focus ring.
    readonly property real focusRadius: small ? 4.5 : 6

    readonly property real side: small ? 16 : 20
    readonly property bool filled: checkState !== CheckState.Off

    implicitWidth: side
    implicitHeight: side
    hoverEnabled: false
    focusPolicy: Qt.TabFocus
    onClicked: if (run) run()

    Accessible.role: Accessible.CheckBox
    AccessibleControl.tracked: true
    // A hidden control is not there for screen readers either.
    Accessible.ignored: !visible

    background: Rectangle {
        radius: box.small ? 4.5 : 6
        color: box.filled ? box.color : Theme.alpha(box.color, 0)
        border.width: 1.5
        border.color: box.filled ? box.color
                                 : Theme.alpha(Theme.paper, box.enabled ? 0.30 : 0.12)
        Behavior on color { SpringColor { response: 0.25; dampingFraction: 1.0 } }
        Behavior on border.color { SpringColor { response: 0.25; dampingFraction: 1.0 } }
    }
    contentItem: Item {
        Symbol {
            objectName: "glyph"
            anchors.centerIn: parent
            // The heavy weight of the design; the icon font has one weight.
            name: box.checkState === CheckState.Mixed ? "minus" : "checkmark"
            size: box.small ? 9 : 11
            color: Theme.ink
            opacity: box.filled ? 1 : 0
            Behavior on opacity { Spring { response: 0.25; dampingFraction: 1.0 } }
        }
    }
}
