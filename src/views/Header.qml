import QtQuick
import Velmora

// The findings header: what was found in all, selected or not, blocked or not.
Column {
    id: header

    required property AppModel appModel

    spacing: 10

    Eyebrow {
        text: "Findings"
        color: Theme.paperFaint
    }

    Row {
        spacing: 14
        Text {
            id: title
            text: "Where your space went"
            font: Theme.displayFont(38, Font.Normal)
            color: Theme.paper
        }
        Text {
            objectName: "total"
            anchors.baseline: title.baseline
            text: Format.bytes(header.appModel.totalBytes)
            font: Theme.displayFont(38, Font.Normal, true)
            color: Theme.mint
        }
    }

    Text {
        width: Math.min(640, header.width)
        wrapMode: Text.Wrap
        text: "Everything below can be cleared without hurting macOS. It's sorted by how much thought each one deserves. Safe items are pre-selected; nothing else is."
        font: Theme.textFont(14, Font.Normal)
        color: Theme.paperDim
    }
}
