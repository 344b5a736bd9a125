import QtQuick
import Velmora
import QtQuick.Layouts

// One finding inside an opened card, as the delegate of the card's item list:
// check box, name and detail (or why it is blocked), a reveal button while
// hovered, and its size; a divider below unless it is the last row.
Item {
    id: row

    required property AppModel appModel
    required property string categoryId
    required property color color
    // Whether a divider follows this row.
    required property bool divided
    // The item's roles, from the category's item list.
    required property int index
    required property string itemId
    required property string name
    required property string detail
    required property string path
    required property bool hasUrl
    required property double bytes
    required property string action
    required property bool blocked
    required property string blockedReason
    required property bool effectivelySelected

    property bool hover: hoverHandler.hovered

    implicitHeight: rowArea.height + (divided ? 1 : 0)

    Item {
        id: rowArea
        width: row.width
        height: layout.implicitHeight + 16

        // A click anywhere outside the two buttons toggles the item.
        MouseArea {
            objectName: "rowArea"
            anchors.fill: parent
            onClicked: row.appModel.toggleItem(row.categoryId, row.itemId)
        }
        HoverHandler { id: hoverHandler }

        RowLayout {
            id: layout
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            TickBox {
                objectName: "itemCheck"
                checkState: row.effectivelySelected ? CheckState.On : CheckState.Off
                color: row.color
                small: true
                enabled: !row.blocked
                run: function () { row.appModel.toggleItem(row.categoryId, row.itemId) }
                Accessible.name: row.name
                // Why it cannot be selected, or where it is.
                Accessible.description: row.blocked ? row.blockedReason : row.detail
            }

            // The check box names the item and says its detail or reason.
            Column {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    objectName: "itemName"
                    width: parent.width
                    text: row.name
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Theme.textFont(13, Font.Medium)
                    color: row.blocked ? Theme.paperFaint : Theme.paper
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "itemDetail"
                    width: parent.width
                    text: row.blocked ? row.blockedReason : row.detail
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: row.blocked ? Theme.textFont(11.5, Font.Medium) : Theme.figureFont(10.5, Font.Medium)
                    color: row.blocked ? Theme.amber : Theme.paperFaint
                }
            }

            Item { Layout.preferredWidth: 10 }

            // Shown while the pointer is over the row or the keyboard is on it.
            PlainButton {
                id: reveal
                objectName: "revealButton"
                visible: row.hasUrl && row.action !== "emptyTrash"
                padding: 4
                focusRadius: 4
                opacity: row.hover || reveal.visualFocus ? 1 : 0
                Accessible.name: row.appModel.words.reveal
                Accessible.description: row.name
                contentItem: Symbol {
                    name: "magnifyingglass"
                    size: 11
                    color: Theme.paperDim
                }
                onClicked: Desktop.reveal(row.path)
                HoverHandler {
                    id: revealHover
                    cursorShape: Qt.PointingHandCursor
                }
                // Made only while hovered: a card can hold thousands of rows.
                Loader {
                    active: revealHover.hovered
                    sourceComponent: HintBubble {
                        visible: true
                        text: row.appModel.words.reveal
                    }
                }
            }

            ReadableText {
                objectName: "itemSize"
                Layout.minimumWidth: 70
                horizontalAlignment: Text.AlignRight
                text: row.bytes >= 1 ? Format.bytes(row.bytes) : row.appModel.words.noSize
                font: Theme.figureFont(12, Font.Medium)
                color: row.effectivelySelected ? row.color : Theme.paperDim
            }
        }
    }

    Item {
        objectName: "itemDivider"
        visible: row.divided
        y: rowArea.height
        width: row.width
        height: 1
        Rectangle {
            x: 34
            width: parent.width - 34
            height: 1
            color: Theme.alpha(Theme.hairline, 0.5)
        }
    }
}
