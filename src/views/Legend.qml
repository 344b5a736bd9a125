import QtQuick
import Velmora

// The dial's key: what each colour of the ring stands for.
Item {
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 18

        Repeater {
            model: [
                { swatch: Theme.paper, label: "In use" },
                { swatch: Theme.mint, label: "Reclaiming" },
                { swatch: Qt.rgba(1, 1, 1, 0.12), label: "Free" }
            ]
            Row {
                required property var modelData
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    radius: 2
                    color: modelData.swatch
                    antialiasing: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    font: Theme.textFont(11.5, Font.Medium)
                    color: Theme.paperDim
                }
            }
        }
    }
}
