import QtQuick
import QtQuick.Layouts
import Velmora

// One part of the disk outside the home folder, in the opened row: its name
// and size with a bar of its share, where it lies, what it is, and the
// command that frees it with a button that copies it. Velmora never runs it.
Item {
    id: part

    required property AppModel appModel
    // The part (OutsidePartValue), from the row's parts.
    required property var modelData
    readonly property var words: appModel.words
    readonly property bool hasCommand: modelData.command.length > 0
    property bool copied: false

    implicitHeight: column.implicitHeight + 14

    Rectangle {
        x: 19
        width: part.width - 19
        height: 1
        color: Theme.alpha(Theme.hairline, 0.35)
    }

    Column {
        id: column
        x: 19
        y: 8
        width: part.width - 19
        spacing: 3

        RowLayout {
            width: parent.width
            spacing: 12
            ReadableText {
                objectName: "outsidePartName"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                wrapMode: Text.Wrap
                text: part.modelData.name
                font: Theme.textFont(12.5, Font.Medium)
                color: Theme.paper
                // The part as a screen reader names and describes it.
                Accessible.name: part.modelData.spoken
                Accessible.description: part.modelData.spokenDetail
            }
            // Its share of what lies outside the home folder.
            Item {
                objectName: "outsidePartBar"
                visible: part.modelData.known
                Layout.preferredWidth: 84
                Layout.preferredHeight: 6
                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: Theme.alpha(Theme.paper, 0.07)
                }
                Rectangle {
                    width: Math.max(2, part.modelData.share * parent.width)
                    height: parent.height
                    radius: 3
                    color: Theme.alpha(Theme.paper, 0.35)
                }
            }
            ReadableText {
                objectName: "outsidePartSize"
                visible: part.modelData.known
                Layout.minimumWidth: 70
                horizontalAlignment: Text.AlignRight
                text: part.modelData.figure
                font: Theme.figureFont(12, Font.Medium)
                color: Theme.paper
                Accessible.ignored: true
            }
        }
        // Why its size is unknown, in place of a figure.
        ReadableText {
            objectName: "outsidePartUnknown"
            visible: !part.modelData.known
            width: parent.width
            wrapMode: Text.Wrap
            text: part.modelData.figure
            font: Theme.textFont(11.5, Font.Normal)
            color: Theme.amber
            Accessible.ignored: true
        }
        Repeater {
            model: part.modelData.places
            delegate: ReadableText {
                required property string modelData
                objectName: "outsidePartPlace"
                width: column.width
                maximumLineCount: 1
                elide: Text.ElideMiddle
                text: modelData
                font: Theme.figureFont(10.5, Font.Medium)
                color: Theme.paperFaint
                Accessible.ignored: true
            }
        }
        Repeater {
            model: part.modelData.details
            delegate: ReadableText {
                required property string modelData
                objectName: "outsidePartDetail"
                width: column.width
                wrapMode: Text.Wrap
                text: modelData
                font: Theme.textFont(12, Font.Normal)
                color: Theme.paperDim
                Accessible.ignored: true
            }
        }
        RowLayout {
            visible: part.hasCommand
            width: parent.width
            spacing: 10
            ReadableText {
                objectName: "outsidePartCommand"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                // Breaks only at the command's own spaces; the copy is the plain command.
                wrapMode: Text.Wrap
                text: part.modelData.shownCommand
                font: Theme.figureFont(11, Font.Medium)
                color: Theme.mint
                Accessible.ignored: true
            }
            PlainButton {
                id: copy
                objectName: "copyCommandButton"
                padding: 4
                focusRadius: 6
                text: part.copied ? part.words.copiedCommand : part.words.copyCommand
                Accessible.name: part.modelData.copySpoken
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: copy.text
                    font: Theme.textFont(11.5, Font.DemiBold)
                    color: copyHover.hovered ? Theme.mint : Theme.paper
                }
                background: Rectangle {
                    radius: 6
                    color: Theme.alpha(Theme.paper, 0.06)
                    border.width: 1
                    border.color: Theme.hairline
                }
                onClicked: {
                    part.appModel.copyCommand(part.modelData.command)
                    part.copied = true
                    copiedTimer.restart()
                }
                HoverHandler {
                    id: copyHover
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }

    Timer {
        id: copiedTimer
        interval: 2000
        onTriggered: part.copied = false
    }
}
