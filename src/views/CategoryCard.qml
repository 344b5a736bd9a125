import QtQuick
import Velmora
import QtQuick.Layouts

// One category: a header with the check box, icon, title, figures and
// chevron, and while open the outcome, any warning and the item rows.
Item {
    id: card

    required property AppModel appModel
    // The category's fields, from the tier's category list.
    required property string categoryId
    required property string title
    required property string symbol
    required property int risk
    required property string summary
    required property string outcome
    required property string warning
    required property bool hasWarning
    required property string note
    required property bool hasNote
    required property double totalBytes
    required property double selectedBytes
    required property int selectedCount
    required property int itemCount
    required property int checkState
    required property bool hasSelectableItem
    required property bool expanded
    required property var items
    required property string countLine

    property bool hover: false

    readonly property color tint: Theme.tierColor(risk)

    implicitHeight: headerRow.height + details.height

    HoverHandler {
        onHoveredChanged: card.hover = hovered
    }

    // Everything the card draws, clipped to its rounded shape; the focus ring
    // of the header goes outside it.
    Item {
        id: body
        anchors.fill: parent
        clip: true

        // 1. Background and 2. border.
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: card.hover || card.expanded ? Theme.cardFillRaised : Theme.cardFill
            border.width: 1
            border.color: card.expanded ? Theme.alpha(card.tint, 0.25) : Theme.hairline
            Behavior on color {
                ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }
        // 3. The accent stripe, half outside the card so the clip leaves 1.5.
        Rectangle {
            objectName: "stripe"
            x: -1.5
            y: 18
            width: 3
            height: Math.max(0, card.height - 36)
            radius: 1.5
            color: card.tint
            opacity: card.checkState === CheckState.Off ? 0.25 : 1
        }

        Item {
            id: headerRow
            width: card.width
            height: headerLayout.implicitHeight + 28

            RowLayout {
                id: headerLayout
                x: 18
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14

                TickBox {
                    id: check
                    objectName: "categoryCheck"
                    checkState: card.checkState
                    color: card.tint
                    enabled: card.hasSelectableItem
                    run: function () { card.appModel.toggleCategory(card.categoryId) }
                    Accessible.name: card.title
                    // How many items, or how much of it is selected.
                    Accessible.description: countLine.text
                }

                Rectangle {
                    width: 38
                    height: 38
                    radius: 10
                    color: Theme.alpha(card.tint, 0.10)
                    Symbol {
                        anchors.centerIn: parent
                        name: card.symbol
                        size: 15
                        color: card.tint
                    }
                }

                Column {
                    objectName: "titleBlock"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 2
                    ReadableText {
                        width: parent.width
                        elide: Text.ElideRight
                        text: card.title
                        font: Theme.textFont(15, Font.DemiBold)
                        color: Theme.paper
                    }
                    ReadableText {
                        id: secondLine
                        objectName: "secondLine"
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: card.hasNote ? card.note : card.summary
                        font: Theme.textFont(12.5, Font.Normal)
                        color: card.hasNote ? Theme.amber : Theme.paperDim
                    }
                }

                // The flexible space: at least 12, so 40 with the row's spacing.
                Item {
                    Layout.preferredWidth: 12
                    Layout.minimumWidth: 12
                }

                Column {
                    objectName: "figures"
                    spacing: 2
                    RollingText {
                        objectName: "totalFigure"
                        anchors.right: parent.right
                        text: card.totalBytes >= 1 ? Format.bytes(card.totalBytes) : card.appModel.words.noSize
                        font: Theme.figureFont(15, Font.Medium)
                        color: Theme.paper
                        duration: Springs.duration(0.7, 1.0)
                    }
                    ReadableText {
                        id: countLine
                        objectName: "countLine"
                        anchors.right: parent.right
                        text: card.countLine
                        font: Theme.figureFont(10.5, Font.Medium)
                        color: card.selectedCount < 1 ? Theme.paperFaint : card.tint
                    }
                }

                Item {
                    width: 18
                    height: chevron.implicitHeight
                    Symbol {
                        id: chevron
                        objectName: "chevron"
                        anchors.centerIn: parent
                        name: "chevron.down"
                        size: 11
                        color: Theme.paperFaint
                        rotation: card.expanded ? 180 : 0
                        Behavior on rotation { Spring { response: 0.35; dampingFraction: 1.0 } }
                    }
                }
            }

            // A disabled box takes no clicks of its own; this keeps them from
            // reaching the header behind it.
            MouseArea {
                objectName: "disabledCheckGuard"
                x: headerLayout.x + check.x
                y: headerLayout.y + check.y
                width: check.width
                height: check.height
                enabled: !check.enabled
            }

            // The whole row opens and closes the card (the check box is a
            // button of its own). After the check box in the focus chain, and
            // drawn behind the row's content.
            PlainButton {
                id: disclosure
                objectName: "disclosure"
                anchors.fill: parent
                z: -1
                // The ring goes around the header outside the card's clip.
                focusRingHost: headerFrame
                focusRadius: 16
                // Read by screen readers as an open or closed disclosure.
                readonly property bool expanded: card.expanded
                Accessible.name: card.title
                Accessible.description: secondLine.text
                onClicked: card.appModel.toggleExpanded(card.categoryId)
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        // The details: they fade in while sliding in from the top edge.
        Item {
            id: details
            objectName: "details"
            y: headerRow.height
            width: card.width
            height: card.expanded ? detailsLoader.implicitHeight : 0
            clip: true
            Behavior on height { Spring { response: 0.35; dampingFraction: 1.0 } }

            Loader {
                id: detailsLoader
                x: 18
                width: parent.width - 36
                active: card.expanded || details.height > 0
                y: card.expanded ? 0 : -implicitHeight
                opacity: card.expanded ? 1 : 0
                Behavior on y { Spring { response: 0.35; dampingFraction: 1.0 } }
                Behavior on opacity { Spring { response: 0.35; dampingFraction: 1.0 } }

                sourceComponent: Column {
                    spacing: 12
                    bottomPadding: 16

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.hairline
                    }

                    Row {
                        width: parent.width
                        spacing: 8
                        ReadableText {
                            width: 92
                            text: card.appModel.words.whatHappens
                            font: Theme.textFont(11, Font.DemiBold)
                            color: Theme.paperFaint
                        }
                        ReadableText {
                            width: parent.width - 100
                            wrapMode: Text.Wrap
                            text: card.outcome
                            font: Theme.textFont(12.5, Font.Normal)
                            color: Theme.paperDim
                        }
                    }

                    Item {
                        objectName: "warningBox"
                        visible: card.hasWarning
                        width: parent.width
                        height: warningRow.implicitHeight + 24
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: Theme.alpha(card.tint, 0.08)
                            border.width: 1
                            border.color: Theme.alpha(card.tint, 0.25)
                        }
                        Row {
                            id: warningRow
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 10
                            Symbol {
                                id: warningGlyph
                                name: "exclamationmark.triangle.fill"
                                size: 13
                                color: card.tint
                            }
                            ReadableText {
                                width: parent.width - warningGlyph.width - 10
                                wrapMode: Text.Wrap
                                text: card.warning
                                font: Theme.textFont(12.5, Font.Medium)
                                color: Theme.alpha(Theme.paper, 0.9)
                            }
                        }
                    }

                    Column {
                        visible: card.itemCount > 0
                        width: parent.width
                        spacing: 0
                        Repeater {
                            model: card.items
                            delegate: ItemRow {
                                width: parent.width
                                appModel: card.appModel
                                categoryId: card.categoryId
                                color: card.tint
                                divided: index < card.items.count - 1
                            }
                        }
                    }
                }
            }
        }
    }

    // Where the header's focus ring goes: the header, outside the card's clip.
    Item {
        id: headerFrame
        width: card.width
        height: headerRow.height
    }
}
