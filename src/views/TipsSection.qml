import QtQuick
import Velmora

// Advice about big space users Velmora leaves alone, in an adaptive grid.
Column {
    id: section

    // A list model of tips (tip roles).
    property var tips: null
    required property var words

    // A tip leads to the parts of the disk outside the home folder.
    signal outsideRequested(bool fromKeyboard)

    // As many columns as fit at 300 wide with 12 between: n·300 + (n−1)·12 ≤ W.
    function columnCount(w) {
        return Math.max(1, Math.floor((w + 12) / 312))
    }
    readonly property int columns: columnCount(width)
    readonly property real columnWidth: (width - (columns - 1) * 12) / columns

    spacing: 14

    Row {
        spacing: 12
        ReadableText {
            id: title
            text: section.words.tipsTitle
            font: Theme.displayFont(22, Font.Medium)
            color: Theme.paper
        }
        Rectangle {
            y: title.baselineOffset - height - 5
            width: 22
            height: 2
            color: Theme.alpha(Theme.paper, 0.40)
        }
    }

    ReadableText {
        width: section.width
        wrapMode: Text.Wrap
        text: section.words.tipsIntro
        font: Theme.textFont(13, Font.Normal)
        color: Theme.paperDim
    }

    Grid {
        id: grid
        objectName: "tipsGrid"
        columns: section.columns
        columnSpacing: 12
        rowSpacing: 12
        verticalItemAlignment: Grid.AlignVCenter
        Repeater {
            model: section.tips
            delegate: TipCard {
                width: section.columnWidth
                onOutsideRequested: (fromKeyboard) => section.outsideRequested(fromKeyboard)
            }
        }
    }
}
