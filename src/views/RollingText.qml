import QtQuick
import Velmora

// Text whose digits roll to their new value when it changes: each digit is a
// clipped strip of 0-9 that slides to the new digit; other characters are
// drawn as they are. Digits that appear with a new length slide up from below.
Item {
    id: root

    property string text
    property font font
    property color color
    // The roll follows a spring; the caller picks the one that matches what
    // caused the change.
    property real response: 0.6
    property real dampingFraction: 1.0
    // Overrides the spring's settle time when set (the curve's shape depends
    // only on the damping fraction).
    property int duration: 0

    // Rolling starts after the first text is shown, so the view opens still.
    property bool _live: false
    Component.onCompleted: Qt.callLater(function () { root._live = true })

    implicitWidth: row.implicitWidth
    implicitHeight: probe.implicitHeight

    // Read as the whole text; the strips of digits are only its picture.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible

    TextMetrics {
        id: digitMetrics
        font: root.font
        text: "0"
    }
    Text {
        textFormat: Text.PlainText
        id: probe
        visible: false
        Accessible.ignored: true
        font: root.font
        text: "0"
    }

    Row {
        id: row
        Repeater {
            model: root.text.length
            delegate: Item {
                id: cell
                required property int index
                readonly property string ch: root.text.charAt(index)
                readonly property bool isDigit: ch >= "0" && ch <= "9"
                readonly property int digit: isDigit ? ch.charCodeAt(0) - 48 : 0
                readonly property real lineHeight: probe.implicitHeight

                width: isDigit ? digitMetrics.advanceWidth : plain.implicitWidth
                height: lineHeight
                clip: isDigit

                Text {
                    textFormat: Text.PlainText
                    id: plain
                    visible: !cell.isDigit
                    Accessible.ignored: true
                    text: cell.isDigit ? "" : cell.ch
                    font: root.font
                    color: root.color
                }

                Column {
                    id: strip
                    visible: cell.isDigit
                    y: -cell.digit * cell.lineHeight
                    Behavior on y {
                        enabled: root._live
                        Spring {
                            response: root.response
                            dampingFraction: root.dampingFraction
                            duration: root.duration > 0 ? root.duration : Springs.duration(response, dampingFraction)
                        }
                    }
                    Repeater {
                        model: cell.isDigit ? 10 : 0
                        Text {
                            textFormat: Text.PlainText
                            required property int index
                            Accessible.ignored: true
                            width: cell.width
                            height: cell.lineHeight
                            horizontalAlignment: Text.AlignHCenter
                            text: index
                            font: root.font
                            color: root.color
                        }
                    }
                }

                // A cell that appears while live slides up into place.
                transform: Translate { id: shift }
                Component.onCompleted: if (root._live) enter.start()
                ParallelAnimation {
                    id: enter
                    Spring { target: shift; property: "y"; from: cell.lineHeight * 0.6; to: 0; response: root.response; dampingFraction: root.dampingFraction; duration: root.duration > 0 ? root.duration : Springs.duration(response, dampingFraction) }
                    NumberAnimation { target: cell; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
                }
            }
        }
    }
}
