import QtQuick
import Velmora

// One risk tier: a large numeral hanging into the margin, title and rule,
// one sentence on how much thought it deserves, and its category cards.
Item {
    id: section

    required property AppModel appModel
    property int index: 1
    property int risk: Risk.Safe
    // The tier's own words, from the model.
    property string title
    property string description
    // A list model of the tier's categories (category roles).
    property var categories: null

    readonly property color tint: Theme.tierColor(risk)

    implicitHeight: front.implicitHeight

    // Decoration: the title says which tier this is.
    Text {
        textFormat: Text.PlainText
        objectName: "numeral"
        Accessible.ignored: true
        x: -82
        y: -26
        text: (section.index < 10 ? "0" : "") + section.index
        font: Theme.displayFont(84, Font.Light, true)
        color: Theme.alpha(section.tint, 0.13)
    }

    Column {
        id: front
        width: section.width
        spacing: 14

        Row {
            spacing: 12
            ReadableText {
                id: title
                objectName: "tierTitle"
                text: section.title
                font: Theme.displayFont(22, Font.Medium)
                color: Theme.paper
            }
            Rectangle {
                // On the title's baseline, raised by 5.
                y: title.baselineOffset - height - 5
                width: 22
                height: 2
                color: section.tint
            }
        }

        ReadableText {
            width: Math.min(620, front.width)
            bottomPadding: 4
            wrapMode: Text.Wrap
            text: section.description
            font: Theme.textFont(13, Font.Normal)
            color: Theme.paperDim
        }

        Column {
            width: front.width
            spacing: 10
            Repeater {
                model: section.categories
                delegate: CategoryCard {
                    width: front.width
                    appModel: section.appModel
                }
            }
        }
    }
}
