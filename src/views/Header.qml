import QtQuick
import Velmora

// The findings header: what was found in all, selected or not, blocked or not.
Column {
    id: header

    required property AppModel appModel

    spacing: 10

    Eyebrow {
        text: header.appModel.words.findingsEyebrow
        color: Theme.paperFaint
    }

    Row {
        spacing: 14
        ReadableText {
            id: title
            text: header.appModel.words.findingsTitle
            font: Theme.displayFont(38, Font.Normal)
            color: Theme.paper
        }
        ReadableText {
            objectName: "total"
            anchors.baseline: title.baseline
            text: Format.bytes(header.appModel.totalBytes)
            font: Theme.displayFont(38, Font.Normal, true)
            color: Theme.mint
        }
    }

    ReadableText {
        width: Math.min(640, header.width)
        wrapMode: Text.Wrap
        text: header.appModel.words.findingsIntro
        font: Theme.textFont(14, Font.Normal)
        color: Theme.paperDim
    }
}
