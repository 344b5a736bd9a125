import QtQuick
import Velmora
import QtQuick.Controls.Basic

// What the last clean did: freed space, what went to the Trash, and what was
// skipped, with the reasons one click away.
Item {
    id: note

    // The model's lastResult: removedBytes, trashedBytes, simulatorsReset, emulatorsReset, emptiedTrash, failures.
    property var result: null
    property bool showFailures: false

    readonly property real removedBytes: result ? result.removedBytes : 0
    readonly property real trashedBytes: result ? result.trashedBytes : 0
    readonly property var failures: result && result.failures ? result.failures : []

    implicitWidth: 292
    implicitHeight: column.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.alpha(Theme.mint, 0.07)
        border.width: 1
        border.color: Theme.alpha(Theme.mint, 0.20)
        antialiasing: true
    }

    Column {
        id: column
        x: 14
        y: 14
        width: note.width - 28
        spacing: 6

        Row {
            spacing: 8
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.seal.fill"
                size: 13
                color: Theme.mint
            }
            ReadableText {
                objectName: "clearedText"
                anchors.verticalCenter: parent.verticalCenter
                text: note.result ? note.result.cleared : ""
                font: Theme.textFont(13, Font.DemiBold)
                color: Theme.paper
            }
        }

        ReadableText {
            objectName: "trashText"
            width: parent.width
            visible: note.trashedBytes >= 1
            text: note.result ? note.result.movedToTrash : ""
            wrapMode: Text.Wrap
            font: Theme.textFont(11.5, Font.Normal)
            color: Theme.paperDim
        }

        PlainButton {
            id: skippedLink
            objectName: "skippedButton"
            visible: note.failures.length > 0
            padding: 0
            focusRadius: 3
            text: note.result ? note.result.skipped : ""
            contentItem: Text {
                textFormat: Text.PlainText
                text: skippedLink.text
                font: Theme.textFont(11.5, Font.Medium)
                color: Theme.amber
            }
            onClicked: note.showFailures = !note.showFailures

            Popup {
                id: popover
                objectName: "failuresPopover"
                // Below the link, or above it where the window has no room
                // below; always inside the window.
                property real roomBelow: 0
                onAboutToShow: roomBelow = skippedLink.Window.height - skippedLink.mapToItem(null, 0, skippedLink.height).y
                y: height + 6 + margins <= roomBelow ? skippedLink.height + 6 : -height - 6
                margins: 12
                padding: 16
                visible: note.showFailures
                // So that Escape reaches it when it was opened from the keyboard.
                focus: true
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onClosed: note.showFailures = false
                width: Math.min(380, measure.implicitWidth + leftPadding + rightPadding)
                background: Rectangle {
                    radius: 10
                    color: "#262A31"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                // Natural width of the longest line, to size the popover up to its cap.
                Column {
                    id: measure
                    visible: false
                    Repeater {
                        model: note.failures
                        Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            text: modelData
                            font: Theme.textFont(12, Font.Normal)
                        }
                    }
                }
                contentItem: Column {
                    spacing: 6
                    Repeater {
                        model: note.failures
                        ReadableText {
                            required property string modelData
                            objectName: "failureLine"
                            width: parent.width
                            text: modelData
                            wrapMode: Text.Wrap
                            font: Theme.textFont(12, Font.Normal)
                            color: "#E8E8EA"
                        }
                    }
                }
            }
        }
    }
}
