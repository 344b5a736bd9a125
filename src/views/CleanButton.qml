import QtQuick
import Velmora

// The sidebar's one big action. It only opens the confirmation sheet; while
// the model scans or cleans it shows progress instead.
Column {
    id: root

    required property AppModel appModel

    readonly property bool busy: appModel.phase !== AppModel.Ready
    readonly property bool nothingSelected: appModel.selectedBytes === 0 && appModel.selectedCount === 0
    readonly property string title: appModel.cleanButton.title
    readonly property string subtitle: appModel.cleanButton.subtitle
    property bool hover: false
    // Eases between rest (0) and hover (1) so the arrow and shadow glide.
    property real hoverAmount: hover ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    readonly property alias cleanButton: button
    readonly property alias scanAgainButton: scanAgain

    spacing: 10
    width: 292

    Item {
        id: buttonBox
        width: root.width
        // Taller only where a language's words need a second line.
        height: Math.max(58, texts.implicitHeight + 20)
        opacity: root.nothingSelected && !root.busy ? 0.45 : 1

        SoftShadow {
            objectName: "cleanShadow"
            anchors.fill: surface
            anchors.margins: -margin
            margin: 40
            cornerRadius: 14
            verticalOffset: 6
            radius: 12 + 10 * root.hoverAmount
            color: Theme.alpha(Theme.mint, 0.18 + (root.nothingSelected ? 0 : 0.27 * root.hoverAmount))
        }

        // The border is white at 35% in overlay blend over the mint surface:
        // worked out per end of the gradient and drawn as an outer gradient.
        Rectangle {
            id: surface
            anchors.fill: parent
            radius: 14
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(167 / 255, 247 / 255, 217 / 255, 1) }
                GradientStop { position: 1; color: Qt.rgba(107 / 255, 228 / 255, 197 / 255, 1) }
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: 13
                antialiasing: true
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.mint }
                    GradientStop { position: 1; color: "#4FD6A6" }
                }
            }
        }

        PlainButton {
            id: button
            objectName: "cleanButton"
            anchors.fill: parent
            enabled: !root.busy && !root.nothingSelected
            focusRadius: 14
            contentItem: null
            Accessible.name: root.appModel.cleanButton.spoken
            onClicked: root.appModel.showConfirm = true
        }

        HoverHandler {
            id: hoverHandler
            onHoveredChanged: root.hover = hovered
        }

        Item {
            x: 20
            width: parent.width - 40
            height: parent.height

            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36
                spacing: 1
                // The button's accessible name says all of this.
                Text {
                    textFormat: Text.PlainText
                    objectName: "cleanTitle"
                    Accessible.ignored: true
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.title
                    font: Theme.textFont(15, Font.DemiBold)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "cleanSubtitle"
                    Accessible.ignored: true
                    width: parent.width
                    text: root.subtitle
                    wrapMode: Text.Wrap
                    font: Theme.figureFont(11, Font.Medium)
                    color: Theme.ink
                    opacity: 0.7
                }
            }

            Symbol {
                objectName: "cleanArrow"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.busy
                name: "arrow.right"
                size: 15
                color: Theme.ink
                transform: Translate { x: 3 * root.hoverAmount }
            }

            // Small indeterminate spinner.
            SpinnerRing {
                id: spinner
                objectName: "cleanSpinner"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                visible: root.busy
                color: Theme.ink
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: spinner.visible
                }
            }
        }
    }

    PlainButton {
        id: scanAgain
        objectName: "scanAgainButton"
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: !root.busy
        padding: 2
        focusRadius: 4
        text: root.appModel.words.scanAgain
        opacity: enabled ? 1 : 0.5
        contentItem: Row {
            spacing: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.clockwise"
                size: 12
                color: Theme.paperDim
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: scanAgain.text
                font: Theme.textFont(12, Font.Medium)
                color: Theme.paperDim
            }
        }
        onClicked: root.appModel.scan()
    }
}
