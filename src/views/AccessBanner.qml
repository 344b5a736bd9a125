import QtQuick
import Velmora
import QtQuick.Layouts

// Says that a place could not be read: on a Mac, asks for Full Disk Access,
// which the Trash and device backups need; elsewhere only says which folder.
Item {
    id: banner

    required property AppModel appModel

    implicitHeight: row.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.alpha(Theme.amber, 0.06)
        border.width: 1
        border.color: Theme.alpha(Theme.amber, 0.22)
    }

    RowLayout {
        id: row
        x: 16
        y: 16
        width: banner.width - 32
        spacing: 14

        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "lock.shield"
            size: 18
            color: Theme.amber
        }
        Column {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 4
            ReadableText {
                width: parent.width
                wrapMode: Text.Wrap
                text: banner.appModel.words.accessTitle
                font: Theme.textFont(13.5, Font.DemiBold)
                color: Theme.paper
            }
            ReadableText {
                width: parent.width
                wrapMode: Text.Wrap
                text: banner.appModel.words.accessText
                font: Theme.textFont(12.5, Font.Normal)
                color: Theme.paperDim
            }
        }
        GhostButton {
            objectName: "openSettings"
            Layout.alignment: Qt.AlignTop
            // A button only where there is a settings page to open.
            visible: text !== ""
            text: banner.appModel.words.accessButton
            color: Theme.amber
            onClicked: banner.appModel.openFullDiskAccessSettings()
        }
    }
}
