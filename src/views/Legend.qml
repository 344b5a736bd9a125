import QtQuick
import Velmora

// The dial's key: what each colour of the ring stands for.
Item {
    id: legend
    required property var words
    // The blocks kept for the system have a part of the ring where there are any.
    property bool showsReserved: false
    // Most of it is what the file system keeps for information about files (btrfs), not the administrator's.
    property bool setAside: false

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    // One centred line where the words fit; where a language's do not, they
    // go on a second line rather than past the column's edge.
    Flow {
        id: row
        readonly property real natural: {
            let w = 0, n = 0
            for (let i = 0; i < children.length; ++i) {
                if (children[i].width <= 0) continue
                w += children[i].width
                ++n
            }
            return w + Math.max(0, n - 1) * spacing
        }
        width: Math.min(legend.width, natural)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 18

        Repeater {
            model: [
                { swatch: Theme.paper, label: legend.words.legendInUse },
                { swatch: Theme.mint, label: legend.words.legendReclaiming }
            ].concat(legend.showsReserved ? [{ swatch: Theme.reservedTone, label: legend.setAside ? legend.words.legendSetAside : legend.words.legendReserved }] : [])
             .concat([{ swatch: Qt.rgba(1, 1, 1, 0.12), label: legend.words.legendFree }])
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
                ReadableText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    font: Theme.textFont(11.5, Font.Medium)
                    color: Theme.paperDim
                }
            }
        }
    }
}
