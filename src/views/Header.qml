import QtQuick
import Velmora

// The findings header: what was found in all, selected or not, blocked or
// not; and where there is a map, a line that leads to it.
Column {
    id: header

    required property AppModel appModel

    // The map's link was pressed; `fromKeyboard` when the keyboard pressed it.
    signal mapRequested(bool fromKeyboard)

    spacing: 10

    Eyebrow {
        text: header.appModel.words.findingsEyebrow
        color: Theme.paperFaint
    }

    Row {
        objectName: "titleRow"
        spacing: 14
        // The title and its amount stay on one line: where a language's
        // title is longer than the column, both are set a little smaller.
        readonly property real size: 38 * Math.max(0.7, Math.min(1, header.width / Math.max(1,
                                         titleAt38.advanceWidth + spacing + totalAt38.advanceWidth + 4)))
        TextMetrics {
            id: titleAt38
            font: Theme.displayFont(38, Font.Normal)
            text: title.text
        }
        TextMetrics {
            id: totalAt38
            font: Theme.displayFont(38, Font.Normal, true)
            text: total.text
        }
        ReadableText {
            id: title
            text: header.appModel.words.findingsTitle
            font: Theme.displayFont(parent.size, Font.Normal)
            color: Theme.paper
        }
        ReadableText {
            id: total
            objectName: "total"
            anchors.baseline: title.baseline
            text: Format.bytes(header.appModel.totalBytes)
            font: Theme.displayFont(parent.size, Font.Normal, true)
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

    // "That's what can go. The rest of the … in your home folder is mapped
    // below.", its last words a link down to the map. Where the sentence does
    // not fit on one line, the link starts the next.
    Flow {
        id: mapLine
        objectName: "mapHeaderLine"
        visible: header.appModel.hasMap
        width: Math.min(640, header.width)
        // The space between the sentence and its link, as the face sets it.
        spacing: space.advanceWidth(" ")
        FontMetrics {
            id: space
            font: lead.font
        }
        ReadableText {
            id: lead
            objectName: "mapHeaderLead"
            width: Math.min(implicitWidth, mapLine.width)
            wrapMode: Text.Wrap
            text: header.appModel.mapSummary.headerLead
            font: Theme.textFont(14, Font.Normal)
            color: Theme.paperDim
        }
        Row {
            PlainButton {
                id: link
                objectName: "mapLink"
                text: header.appModel.mapSummary.headerLink
                focusRadius: 4
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: link.text
                    font.family: lead.font.family
                    font.pointSize: lead.font.pointSize
                    font.weight: Font.DemiBold
                    font.underline: true
                    color: linkHover.hovered ? Theme.mint : Theme.paper
                }
                // Pressed from the keyboard, it has the focus.
                onClicked: header.mapRequested(link.activeFocus)
                HoverHandler {
                    id: linkHover
                    cursorShape: Qt.PointingHandCursor
                }
            }
            ReadableText {
                objectName: "mapHeaderEnd"
                text: header.appModel.mapSummary.headerEnd
                font: lead.font
                color: lead.color
            }
        }
    }
}
