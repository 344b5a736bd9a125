import QtQuick
import Velmora

// The keyboard focus ring: a 2-point mint line just outside whatever has
// focus from the keyboard (never after a click). One ring serves the window:
// it moves into the focused control, so it scrolls and is clipped with it. A
// control gives the corner radius of its shape as `focusRadius`, and may name
// another item for the ring to go around as `focusRingHost`.
Rectangle {
    id: ring

    // Any item of the window whose focus the ring shows.
    required property Item scope

    readonly property Item focused: {
        const f = scope.Window.activeFocusItem
        return f !== null && f.visualFocus === true ? f : null
    }
    readonly property Item host: focused === null ? null : focused.focusRingHost ? focused.focusRingHost : focused
    readonly property real innerRadius: focused !== null && focused.focusRadius > 0 ? focused.focusRadius : 0
    // From the edge of the control to the ring's inner edge.
    readonly property real gap: 2
    readonly property real reach: gap + border.width

    parent: host
    visible: host !== null
    x: -reach
    y: -reach
    width: host ? host.width + 2 * reach : 0
    height: host ? host.height + 2 * reach : 0
    radius: innerRadius > 0 ? innerRadius + reach : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.mint
    antialiasing: true
    Accessible.ignored: true
}
