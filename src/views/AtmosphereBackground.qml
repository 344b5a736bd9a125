import QtQuick
import Velmora
import QtQuick.Shapes

// The window's ground: ink, a teal glow near the top-left corner, an ember
// glow at the bottom-right corner and the film grain over all of it.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        color: Theme.ink
    }

    component Glow: Shape {
        id: glow
        property color tint
        property real centerX
        property real centerY
        property real endRadius
        // Beyond its radius the glow is fully transparent, so the shape only
        // covers the circle's box inside the window: far fewer pixels to fill.
        x: Math.max(0, centerX - endRadius)
        y: Math.max(0, centerY - endRadius)
        width: Math.max(0, Math.min(root.width, centerX + endRadius) - x)
        height: Math.max(0, Math.min(root.height, centerY + endRadius) - y)
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: glow.centerX - glow.x
                centerY: glow.centerY - glow.y
                centerRadius: glow.endRadius
                focalX: glow.centerX - glow.x
                focalY: glow.centerY - glow.y
                focalRadius: 10
                GradientStop { position: 0; color: glow.tint }
                GradientStop { position: 1; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0) }
            }
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Glow {
        tint: Theme.alpha(Theme.tealGlow, 0.55)
        centerX: 0.08 * root.width
        centerY: 0
        endRadius: 620
    }
    Glow {
        tint: Theme.alpha(Theme.emberGlow, 0.45)
        centerX: root.width
        centerY: root.height
        endRadius: 700
    }

    // Screen-blending white at an alpha gives exactly what normal blending
    // gives (b + (1 - b)·a), so the grain layer needs no blend shader.
    Grain {
        anchors.fill: parent
        opacity: 0.07
    }
}
