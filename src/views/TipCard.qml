import QtQuick
import Velmora
import QtQuick.Shapes

// One advice card: symbol, title, size when known, explanation and, when it
// has somewhere to go, a button that opens it.
Item {
    id: card

    // The tip's fields, from the tip list.
    required property string title
    required property string symbol
    required property string detail
    // The same as it is drawn: a command in it breaks only at its spaces.
    required property string shownDetail
    required property bool hasBytes
    required property double bytes
    required property string actionTitle
    required property bool hasActionTitle
    required property string target
    required property bool hasTarget
    required property bool targetIsFile
    // Its action leads to the parts of the disk outside the home folder in the map.
    required property bool leadsToOutside

    // Pressed from the keyboard, the button has the focus.
    signal outsideRequested(bool fromKeyboard)

    implicitHeight: Math.max(150, content.implicitHeight + 32 + (action.visible ? 10 + action.height : 0))

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.cardFill
    }
    // Dashed hairline border, 3 drawn then 3 apart, inside the edge.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.hairline
            strokeWidth: 1
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            startX: 14; startY: 0.5
            PathLine { x: card.width - 14; y: 0.5 }
            PathArc { x: card.width - 0.5; y: 14; radiusX: 13.5; radiusY: 13.5 }
            PathLine { x: card.width - 0.5; y: card.height - 14 }
            PathArc { x: card.width - 14; y: card.height - 0.5; radiusX: 13.5; radiusY: 13.5 }
            PathLine { x: 14; y: card.height - 0.5 }
            PathArc { x: 0.5; y: card.height - 14; radiusX: 13.5; radiusY: 13.5 }
            PathLine { x: 0.5; y: 14 }
            PathArc { x: 14; y: 0.5; radiusX: 13.5; radiusY: 13.5 }
        }
    }

    Column {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10

        Row {
            width: parent.width
            spacing: 8
            Symbol {
                id: glyph
                anchors.verticalCenter: parent.verticalCenter
                name: card.symbol
                size: 14
                color: Theme.alpha(Theme.paper, 0.8)
            }
            ReadableText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - glyph.width - 8 - (size.visible ? size.width + 8 : 0)
                elide: Text.ElideRight
                text: card.title
                font: Theme.textFont(14, Font.DemiBold)
                color: Theme.paper
            }
            ReadableText {
                id: size
                objectName: "tipBytes"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.hasBytes
                text: card.hasBytes ? Format.bytes(card.bytes) : ""
                font: Theme.figureFont(12, Font.Medium)
                color: Theme.paperDim
            }
        }

        ReadableText {
            objectName: "tipDetail"
            width: parent.width
            wrapMode: Text.Wrap
            text: card.shownDetail
            Accessible.name: card.detail
            font: Theme.textFont(12.5, Font.Normal)
            color: Theme.paperDim
        }
    }

    // Pushed to the bottom of the card.
    GhostButton {
        id: action
        objectName: "tipAction"
        x: 16
        y: card.height - 16 - height
        visible: card.hasActionTitle && (card.hasTarget || card.leadsToOutside)
        text: card.actionTitle
        color: Theme.paper
        onClicked: {
            if (card.leadsToOutside) card.outsideRequested(action.activeFocus)
            else if (card.targetIsFile) Desktop.reveal(card.target)
            else Desktop.openUrl(card.target)
        }
    }
}
