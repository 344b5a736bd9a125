import QtQuick
import Velmora

// The ring-shaped disk dial: ticks, track, the in-use arc, the glowing arc of
// what the selection would reclaim, the blocks kept for the system, and the
// free space in the centre.
Item {
    id: dial

    property real total: 0
    property real free: 0
    property real selected: 0
    // Blocks only an administrator may fill: never in use, never free.
    property real reserved: 0
    // What the dial says around its figure (the model's dialText).
    required property var texts
    // Set once, 0.2 s after the dial is first shown.
    property bool appeared: false

    readonly property var fractions: DialMath.arcFractions(total, free, selected, reserved)
    readonly property bool shortOfSpace: DialMath.shortOfSpace(total, free)

    implicitWidth: 272
    implicitHeight: 272
    width: 272
    height: 272

    readonly property real cx: width / 2
    readonly property real cy: height / 2

    // A value that follows its target with one of the dial's springs. The
    // spring's step response runs `progress` from 0 to 1 (overshooting when
    // underdamped) and the value travels from where it was to the target.
    component SpringValue: Item {
        id: sv
        property real from: 0
        property real to: 0
        property real progress: 1
        property real damping: 1
        readonly property real value: from + (to - from) * progress
        function go(target, newDamping) {
            if (target === to && !anim.running) return
            const now = value
            anim.stop()
            from = now
            to = target
            damping = newDamping
            progress = 0
            anim.restart()
        }
        Spring {
            id: anim
            target: sv
            property: "progress"
            from: 0
            to: 1
            response: 0.6
            dampingFraction: sv.damping
        }
    }

    // Selection changes spring with a slight overshoot; disk changes settle without one.
    readonly property real selectionDamping: 0.85
    readonly property real diskDamping: 1.0
    property real lastDamping: selectionDamping

    SpringValue { id: keptValue; from: dial.fractions.kept; to: dial.fractions.kept }
    SpringValue { id: usedValue; from: dial.fractions.used; to: dial.fractions.used }
    SpringValue { id: reservedValue; from: dial.fractions.reserved; to: dial.fractions.reserved }

    function follow(damping) {
        lastDamping = damping
        const f = DialMath.arcFractions(total, free, selected, reserved)
        keptValue.go(f.kept, damping)
        usedValue.go(f.used, damping)
        reservedValue.go(f.reserved, damping)
    }
    onReservedChanged: follow(diskDamping)
    onSelectedChanged: follow(selectionDamping)
    onFreeChanged: follow(diskDamping)
    onTotalChanged: follow(diskDamping)

    // Grow-in: both arcs sweep clockwise from 12 o'clock to their places.
    property real grow: 0
    Timer {
        interval: 200
        running: true
        onTriggered: {
            dial.appeared = true
            growIn.start()
        }
    }
    NumberAnimation {
        id: growIn
        target: dial
        property: "grow"
        from: 0
        to: 1
        duration: 1400
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    readonly property real shownKept: grow * keptValue.value
    readonly property real shownUsed: grow * usedValue.value
    readonly property real shownReserved: grow * reservedValue.value

    // Tick marks: 72, every sixth a major one.
    Repeater {
        model: 72
        Rectangle {
            required property int index
            readonly property bool major: index % 6 === 0
            width: major ? 2 : 1
            height: major ? 9 : 5
            radius: width / 2
            color: major ? Theme.paperDim : Theme.hairline
            x: dial.cx - width / 2
            y: dial.cy - 132 - height / 2
            antialiasing: true
            transform: Rotation {
                origin.x: width / 2
                origin.y: 132 + height / 2
                angle: index * 5
            }
        }
    }

    // Track: diameter 244, 16 wide.
    Rectangle {
        x: dial.cx - 130
        y: dial.cy - 130
        width: 260
        height: 260
        radius: 130
        color: "transparent"
        border.width: 16
        border.color: Qt.rgba(1, 1, 1, 0.05)
        antialiasing: true
    }

    // In-use arc, brightening clockwise from 55% at 12 o'clock to full at its end.
    readonly property real gradientEnd: Math.max(0.01, keptValue.value)
    RingArc {
        id: inUseArc
        anchors.fill: parent
        visible: sweep > 0.05
        start: 0
        end: dial.shownKept
        outerRadius: 130
        innerRadius: 114
        color: Theme.paper
        fadeEnd: dial.gradientEnd
        fadeOpacity: 0.55
    }

    // The reserve, right after what is in use: its own part of the ring.
    RingArc {
        id: reservedArc
        objectName: "reservedArc"
        anchors.fill: parent
        visible: sweep > 0.05
        start: dial.shownUsed
        end: dial.shownUsed + dial.shownReserved
        outerRadius: 130
        innerRadius: 114
        color: Theme.reservedTone
    }

    // Reclaim arc with its two mint glows: the arc casts the tight glow, and
    // the arc with that glow casts the wide one. It reaches 40 past the dial
    // so the wide glow is not cut off.
    RingArc {
        id: reclaimArc
        objectName: "reclaimArc"
        x: -40
        y: -40
        width: dial.width + 80
        height: dial.height + 80
        visible: sweep > 0.05
        start: dial.shownKept
        end: dial.shownUsed
        outerRadius: 130
        innerRadius: 114
        color: Theme.mint
        glowing: true
    }

    // Inner ring: diameter 192, 1 wide.
    Rectangle {
        x: dial.cx - 96.5
        y: dial.cy - 96.5
        width: 193
        height: 193
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.hairline
        antialiasing: true
    }

    // Centre text.
    Column {
        id: centre
        anchors.centerIn: parent
        spacing: 4

        Eyebrow {
            objectName: "freeEyebrow"
            anchors.horizontalCenter: parent.horizontalCenter
            text: dial.texts.freeLabel
            color: dial.shortOfSpace ? Theme.coral : Theme.paperFaint
        }
        RollingText {
            objectName: "freeText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Format.bytes(dial.free)
            dampingFraction: dial.diskDamping
            font: Theme.displayFont(40, Font.Normal)
            color: Theme.paper
        }
        ReadableText {
            objectName: "totalText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: dial.texts.ofTotal
            font: Theme.figureFont(11, Font.Medium)
            color: Theme.paperFaint
        }
        Item {
            id: afterRow
            objectName: "afterRow"
            readonly property bool shown: dial.selected >= 1
            anchors.horizontalCenter: parent.horizontalCenter
            width: afterText.implicitWidth
            height: shown ? afterText.implicitHeight + 8 : 0
            visible: opacity > 0
            opacity: shown ? 1 : 0
            clip: true
            Behavior on opacity { Spring { response: 0.6; dampingFraction: dial.lastDamping } }
            Behavior on height { Spring { response: 0.6; dampingFraction: dial.lastDamping } }
            // Keeps the last words while the row fades out.
            property string shownAfter
            Binding on shownAfter {
                when: afterRow.shown
                value: dial.texts.afterClean
                restoreMode: Binding.RestoreNone
            }
            RollingText {
                id: afterText
                objectName: "afterText"
                y: 8
                text: afterRow.shownAfter
                dampingFraction: dial.lastDamping
                font: Theme.figureFont(12, Font.DemiBold)
                color: Theme.mint
            }
        }
    }
}
