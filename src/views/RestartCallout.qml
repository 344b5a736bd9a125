import QtQuick
import Velmora

// Recommends a restart when swap files have grown large.
Item {
    id: callout

    // The model's memoryText: the amount and the sentence.
    required property var texts
    required property var words

    implicitHeight: row.implicitHeight + 36

    Rectangle {
        anchors.fill: parent
        radius: 16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.alpha(Theme.mint, 0.10) }
            GradientStop { position: 1; color: Theme.alpha(Theme.mint, 0.02) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Theme.alpha(Theme.mint, 0.28)
    }

    Row {
        id: row
        x: 18
        y: 18
        width: callout.width - 36
        spacing: 18

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 24
            color: Theme.alpha(Theme.mint, 0.12)
            Symbol {
                anchors.centerIn: parent
                name: "power"
                size: 20
                color: Theme.mint
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 48 - 18
            spacing: 4

            Row {
                spacing: 8
                ReadableText {
                    id: title
                    text: callout.words.restartTitle
                    font: Theme.displayFont(19, Font.Medium)
                    color: Theme.paper
                }
                ReadableText {
                    objectName: "calloutAmount"
                    anchors.baseline: title.baseline
                    text: callout.texts.restartAmount
                    font: Theme.displayFont(19, Font.Medium, true)
                    color: Theme.mint
                }
            }
            ReadableText {
                objectName: "calloutExplanation"
                width: parent.width
                wrapMode: Text.Wrap
                text: callout.texts.restartText
                font: Theme.textFont(12.5, Font.Normal)
                color: Theme.paperDim
            }
        }
    }
}
