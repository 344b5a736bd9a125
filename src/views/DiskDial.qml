import QtQuick
import Velmora
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as GE

// The ring-shaped disk dial: ticks, track, the in-use arc, the glowing arc of
// what the selection would reclaim, and the free space in the centre.
Item {
    id: dial

    property real total: 0
    property real free: 0
    property real selected: 0
    required property var words
    // Set once, 0.2 s after the dial is first shown.
    property bool appeared: false

    readonly property var fractions: DialMath.arcFractions(total, free, selected)
    readonly property bool shortOfSpace: free / Math.max(total, 1) < 0.05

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

    function follow(damping) {
        lastDamping = damping
        const f = DialMath.arcFractions(total, free, selected)
        keptValue.go(f.kept, damping)
        usedValue.go(f.used, damping)
    }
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

    // A ring segment between two fractions of the turn, clockwise from 12.
    component RingSegment: Shape {
        id: seg
        property real start: 0
        property real end: 0
        property ShapeGradient gradient: null
        property color color: "white"
        readonly property real sweep: Math.max(0, Math.min(1, end) - Math.max(0, start)) * 360
        anchors.fill: parent
        visible: sweep > 0.05
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: seg.gradient
            fillColor: seg.color
            PathAngleArc {
                centerX: dial.cx; centerY: dial.cy
                radiusX: 130; radiusY: 130
                startAngle: -90 + Math.max(0, seg.start) * 360
                sweepAngle: seg.sweep
                moveToStart: true
            }
            PathAngleArc {
                centerX: dial.cx; centerY: dial.cy
                radiusX: 114; radiusY: 114
                startAngle: -90 + Math.max(0, seg.start) * 360 + seg.sweep
                sweepAngle: -seg.sweep
                moveToStart: false
            }
        }
    }

    // In-use arc, brightening clockwise toward its end. The gradient sweeps
    // counter-clockwise, so positions run backwards from 12 o'clock.
    readonly property real gradientEnd: Math.max(0.01, keptValue.value)
    RingSegment {
        id: inUseArc
        start: 0
        end: dial.shownKept
        gradient: ConicalGradient {
            centerX: dial.cx
            centerY: dial.cy
            angle: 90
            GradientStop { position: 0; color: Theme.paper }
            GradientStop { position: Math.max(0, 1 - dial.gradientEnd); color: Theme.paper }
            GradientStop { position: 1; color: Theme.alpha(Theme.paper, 0.55) }
        }
    }

    // Reclaim arc with its two mint glows: the arc casts the tight glow, and
    // the arc with that glow casts the wide one. The arc is drawn once, into
    // this item's layer; the layer's effect composites wide glow, tight glow
    // and arc onto the dial in one pass. The layer reaches 40 past the dial so
    // the wide glow is not cut off.
    Item {
        id: reclaimLayer
        objectName: "reclaimLayer"
        x: -40
        y: -40
        width: dial.width + 80
        height: dial.height + 80
        // The arc's own flag would follow this item's visibility.
        visible: reclaimArc.sweep > 0.05
        layer.enabled: true
        layer.effect: Item {
            id: glows
            // The layer's picture of the arc.
            property var source
            GE.DropShadow {
                id: tightGlow
                anchors.fill: parent
                source: glows.source
                radius: 10
                samples: 21
                color: Theme.alpha(Theme.mint, 0.8)
                transparentBorder: true
                // Only the source of the wide glow, which draws it.
                visible: false
            }
            GE.DropShadow {
                anchors.fill: parent
                source: tightGlow
                radius: 22
                samples: 45
                color: Theme.alpha(Theme.mint, 0.4)
                transparentBorder: true
            }
        }
        RingSegment {
            id: reclaimArc
            objectName: "reclaimArc"
            anchors.fill: undefined
            x: 40
            y: 40
            width: dial.width
            height: dial.height
            start: dial.shownKept
            end: dial.shownUsed
            color: Theme.mint
        }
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
            text: dial.words.freeNow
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
            text: dial.words.ofTotal.arg(Format.bytes(dial.total))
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
            // Keeps the last figure while the row fades out.
            property real shownAfter: 0
            Binding on shownAfter {
                when: afterRow.shown
                value: dial.selected + dial.free
                restoreMode: Binding.RestoreNone
            }
            RollingText {
                id: afterText
                objectName: "afterText"
                y: 8
                text: dial.words.afterClean.arg(Format.bytes(afterRow.shownAfter))
                dampingFraction: dial.lastDamping
                font: Theme.figureFont(12, Font.DemiBold)
                color: Theme.mint
            }
        }
    }
}
