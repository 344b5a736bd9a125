import QtQuick
import Velmora

// The product name, half upright and half italic, with a mint dot.
Column {
    id: wordmark
    spacing: 6

    // The layout's words (the product name and the tagline).
    required property var words

    Item {
        id: nameRow
        implicitWidth: dot.x + dot.width
        implicitHeight: first.implicitHeight
        // One name, though drawn in two faces.
        Accessible.role: Accessible.StaticText
        Accessible.name: wordmark.words.appName

        Text {
            textFormat: Text.PlainText
            id: first
            text: wordmark.words.appName.slice(0, 3)
            Accessible.ignored: true
            font: Theme.displayFont(30, Font.Medium)
            color: Theme.paper
        }
        Text {
            textFormat: Text.PlainText
            id: rest
            anchors.left: first.right
            anchors.baseline: first.baseline
            text: wordmark.words.appName.slice(3)
            Accessible.ignored: true
            font: Theme.displayFont(30, Font.Medium, true)
            color: Theme.mint
        }
        // Sits on the baseline, nudged right and up.
        Rectangle {
            id: dot
            width: 5
            height: 5
            radius: 2.5
            color: Theme.mint
            x: rest.x + rest.implicitWidth + 3
            y: first.baselineOffset - height - 2
            antialiasing: true
        }
    }

    Eyebrow {
        width: wordmark.width
        text: wordmark.words.tagline
        color: Theme.paperFaint
    }
}
