import QtQuick
import Velmora

// The main column during the very first scan: headline, the live status line
// pulsing slowly, and a reassurance line.
Item {
    id: root

    required property AppModel appModel
    property bool pulse: false

    Component.onCompleted: pulse = true

    Column {
        id: stack
        anchors.left: parent.left
        anchors.leftMargin: 72
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Eyebrow {
            text: root.appModel.words.scanningEyebrow
            color: Theme.mint
        }

        FontMetrics {
            id: headlineMetrics
            font: headline.font
        }
        ReadableText {
            id: headline
            text: root.appModel.words.scanningHeadline
            font: Theme.displayFont(46, Font.Normal)
            color: Theme.paper
            lineHeightMode: Text.FixedHeight
            lineHeight: headlineMetrics.lineSpacing + 2
        }

        Item {
            id: statusLine
            objectName: "statusLine"
            implicitWidth: statusText.implicitWidth
            implicitHeight: statusText.implicitHeight
            opacity: 0.4

            SequentialAnimation on opacity {
                running: root.pulse
                loops: Animation.Infinite
                NumberAnimation { to: 1.0; duration: 900; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
                NumberAnimation { to: 0.4; duration: 900; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
            }

            // A status region for screen readers: its name follows the model's
            // status, and each change is sent to them as a name change.
            Text {
                textFormat: Text.PlainText
                id: statusText
                objectName: "statusText"
                text: root.appModel.status
                Accessible.role: Accessible.StatusBar
                Accessible.name: root.appModel.status
                font: Theme.figureFont(13, Font.Medium)
                color: Theme.paperDim

                // A new status line cross-fades in.
                Behavior on text {
                    SequentialAnimation {
                        NumberAnimation { target: statusText; property: "opacity"; to: 0; duration: 120 }
                        PropertyAction {}
                        NumberAnimation { target: statusText; property: "opacity"; to: 1; duration: 180 }
                    }
                }
            }
        }

        ReadableText {
            topPadding: 20
            text: root.appModel.words.scanningReassurance
            font: Theme.textFont(13, Font.Normal)
            color: Theme.paperFaint
        }
    }
}
