import QtQuick
import Velmora

// The map of the whole home folder, after the tiers and tips: a numeral in the
// margin as the tiers have, title and rule, what it covers, the rows that
// explain the rest of the disk, then the folders, biggest first, each opening
// onto its own. Nothing in it is selected or cleared.
Item {
    id: section

    required property AppModel appModel
    // The tiers are 01 to 03; the map comes after them.
    property int index: 4

    readonly property var words: appModel.words
    readonly property var summary: appModel.mapSummary
    // What explains the rest of the disk: the model gives only the rows that
    // have something to say, in their order.
    readonly property var explanationRows: summary.explanations

    implicitHeight: front.implicitHeight

    // Puts the keyboard on the first folder; false when there is none.
    function focusFirstRow(reason) {
        for (let i = 0; i < rows.count; ++i) {
            const r = rows.itemAt(i)
            if (r && r.focusButton(reason)) return true
        }
        return false
    }

    // Decoration: the title says what this is.
    Text {
        textFormat: Text.PlainText
        objectName: "numeral"
        Accessible.ignored: true
        x: -82
        y: titleRow.y - 26
        text: (section.index < 10 ? "0" : "") + section.index
        font: Theme.displayFont(84, Font.Light, true)
        color: Theme.alpha(Theme.paper, 0.09)
    }

    // One row that explains part of the disk the folders do not: a title, lines
    // below it, and a size where it has one.
    component Explanation: Item {
        id: explanation
        property string title
        property var lines: []
        property bool figureLines: false
        property string figure
        property bool divided: false
        width: parent ? parent.width : 0
        height: visible ? content.implicitHeight + 22 : 0

        Rectangle {
            visible: explanation.divided
            x: 16
            width: explanation.width - 32
            height: 1
            color: Theme.alpha(Theme.hairline, 0.5)
        }
        Column {
            id: content
            x: 16
            y: 11
            width: explanation.width - 32 - (figureText.visible ? figureText.implicitWidth + 16 : 0)
            spacing: 3
            ReadableText {
                objectName: "explanationTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: explanation.title
                font: Theme.textFont(13, Font.DemiBold)
                color: Theme.paper
            }
            Repeater {
                model: explanation.lines
                delegate: ReadableText {
                    required property string modelData
                    objectName: "explanationLine"
                    width: content.width
                    // A program's name or a path in it: one line, whatever it holds.
                    maximumLineCount: 1
                    elide: explanation.figureLines ? Text.ElideMiddle : Text.ElideRight
                    text: modelData
                    font: explanation.figureLines ? Theme.figureFont(11, Font.Medium) : Theme.textFont(12.5, Font.Normal)
                    color: Theme.paperDim
                }
            }
        }
        ReadableText {
            id: figureText
            objectName: "explanationFigure"
            visible: explanation.figure.length > 0
            x: explanation.width - 16 - width
            y: 11
            text: explanation.figure
            font: Theme.figureFont(13, Font.Medium)
            color: Theme.paper
        }
    }

    Column {
        id: front
        width: section.width
        spacing: 14

        Row {
            id: titleRow
            spacing: 12
            ReadableText {
                id: title
                objectName: "mapTitle"
                text: section.words.mapTitle
                font: Theme.displayFont(22, Font.Medium)
                color: Theme.paper
            }
            Rectangle {
                // On the title's baseline, raised by 5.
                y: title.baselineOffset - height - 5
                width: 22
                height: 2
                color: Theme.alpha(Theme.paper, 0.40)
            }
        }

        ReadableText {
            objectName: "mapCaption"
            width: Math.min(620, front.width)
            bottomPadding: 4
            wrapMode: Text.Wrap
            text: section.summary.caption
            font: Theme.textFont(13, Font.Normal)
            color: Theme.paperDim
        }

        // What the folders below do not explain.
        Item {
            id: explanations
            objectName: "mapExplanations"
            width: front.width
            height: explanationColumn.height
            visible: section.explanationRows.length > 0
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.hairline
            }
            Column {
                id: explanationColumn
                width: parent.width
                Repeater {
                    model: section.explanationRows
                    delegate: Explanation {
                        required property var modelData
                        required property int index
                        // "mapOutside", "mapHeld", "mapMounts", "mapUnreadable"
                        objectName: "map" + modelData.kind.charAt(0).toUpperCase() + modelData.kind.slice(1)
                        divided: index > 0
                        title: modelData.title
                        lines: modelData.lines
                        figureLines: modelData.linesArePaths
                        figure: modelData.figure
                    }
                }
            }
        }

        // The folders, in a card of their own.
        Item {
            objectName: "mapRows"
            width: front.width
            height: rowColumn.height
            visible: rows.count > 0
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.hairline
            }
            Column {
                id: rowColumn
                width: parent.width
                topPadding: 4
                bottomPadding: 4
                Repeater {
                    id: rows
                    model: section.appModel.map
                    delegate: MapRow {
                        width: rowColumn.width
                        appModel: section.appModel
                    }
                }
            }
        }
    }
}
