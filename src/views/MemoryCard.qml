import QtQuick
import Velmora

// Memory in plain words: how busy it is, what is used, and whether swap has
// grown large enough to be worth a restart. No action of its own.
Item {
    id: card

    required property AppModel appModel

    readonly property real total: appModel.memoryTotal
    readonly property real used: appModel.memoryUsed
    readonly property real swap: appModel.memorySwap

    // The model says how pressed memory is and in which words.
    readonly property var words: appModel.words
    readonly property var texts: appModel.memoryText
    readonly property string stateTitle: texts.title
    readonly property color stateColor: Theme.toneColor(appModel.memoryTone)
    readonly property string stateDetail: texts.detail
    readonly property real usage: Math.min(used / Math.max(total, 1), 1)
    readonly property bool showsSwap: swap >= 1
    readonly property bool swapWarning: appModel.swapIsLarge

    implicitWidth: 292
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.hairline
        antialiasing: true
    }

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(eyebrow.implicitHeight, stateRow.implicitHeight)
            Eyebrow {
                id: eyebrow
                anchors.verticalCenter: parent.verticalCenter
                text: card.words.memoryEyebrow
                color: Theme.paperFaint
            }
            Row {
                id: stateRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Item {
                    width: 7
                    height: 7
                    anchors.verticalCenter: parent.verticalCenter
                    SoftShadow {
                        anchors.fill: dot
                        anchors.margins: -margin
                        margin: 8
                        cornerRadius: 3.5
                        radius: 4
                        color: card.stateColor
                    }
                    Rectangle {
                        id: dot
                        anchors.fill: parent
                        radius: 3.5
                        color: card.stateColor
                        antialiasing: true
                    }
                }
                ReadableText {
                    objectName: "stateTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.stateTitle
                    font: Theme.textFont(12, Font.DemiBold)
                    color: card.stateColor
                }
            }
        }

        Item {
            objectName: "usageBar"
            width: parent.width
            height: 5
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.07)
            }
            Rectangle {
                objectName: "usageFill"
                width: parent.width * Math.max(card.usage, 0)
                height: parent.height
                radius: height / 2
                color: Theme.alpha(card.stateColor, 0.85)
            }
        }

        Item {
            width: parent.width
            height: usedText.implicitHeight
            ReadableText {
                id: usedText
                objectName: "usedText"
                anchors.verticalCenter: parent.verticalCenter
                text: card.texts.usedOfTotal
                font: Theme.figureFont(10.5, Font.Medium)
                color: Theme.paperFaint
            }
            ReadableText {
                objectName: "swapText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.showsSwap
                text: card.texts.swap
                font: Theme.figureFont(10.5, Font.Medium)
                color: Theme.paperFaint
            }
        }

        ReadableText {
            objectName: "detailText"
            width: parent.width
            text: card.stateDetail
            wrapMode: Text.Wrap
            font: Theme.textFont(11.5, Font.Normal)
            color: Theme.paperDim
        }

        ReadableText {
            objectName: "swapWarning"
            width: parent.width
            visible: card.swapWarning
            text: card.texts.swapHolding
            wrapMode: Text.Wrap
            font: Theme.textFont(11.5, Font.Medium)
            color: Theme.amber
        }

        ReadableText {
            width: parent.width
            text: card.words.memoryNoButton
            wrapMode: Text.Wrap
            font: Theme.displayFont(12, Font.Normal, true)
            color: Theme.paperFaint
        }
    }
}
