import QtQuick
import Velmora
import QtQuick.Layouts
import QtQuick.Templates as T

// The fixed left column: wordmark, disk dial and legend, the clean button,
// the last clean's result, and the memory card pinned to the bottom. When the
// window is too short for all of it the column scrolls, so the memory card
// can always be reached.
Item {
    id: sidebar

    required property AppModel appModel

    implicitWidth: 356
    width: 356

    // Darker at the leading edge, fading toward the findings column.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.28) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.05) }
        }
    }
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.hairline
    }

    Flickable {
        id: scroller
        objectName: "sidebarScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        // Only when the column is taller than the window.
        T.ScrollIndicator.vertical: T.ScrollIndicator {
            x: scroller.width - width - 6
            width: 3
            padding: 0
            visible: scroller.contentHeight > scroller.height
            // Shows while the column moves, as overlay scroll bars do.
            opacity: active ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.paperFaint
            }
        }

        ColumnLayout {
            id: column
            x: 32
            width: scroller.width - 64
            // Fills the window when everything fits, so the card sits at the bottom.
            height: Math.max(scroller.height, implicitHeight)
            spacing: 0

            Wordmark {
                words: sidebar.appModel.words
                Layout.topMargin: 46
                Layout.alignment: Qt.AlignLeft
                Layout.fillWidth: true
            }

            DiskDial {
                id: dial
                objectName: "diskDial"
                Layout.topMargin: 34
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 272
                Layout.preferredHeight: 272
                total: sidebar.appModel.diskTotal
                free: sidebar.appModel.diskFree
                selected: sidebar.appModel.selectedBytes
                reserved: sidebar.appModel.diskReserved
                texts: sidebar.appModel.dialText
            }

            Legend {
                words: sidebar.appModel.words
                showsReserved: sidebar.appModel.diskReserved >= 1
                setAside: sidebar.appModel.diskSetAside >= sidebar.appModel.diskReserved - sidebar.appModel.diskSetAside
                Layout.topMargin: 22
                Layout.fillWidth: true
            }

            CleanButton {
                objectName: "cleanButtonBlock"
                Layout.topMargin: 26
                Layout.fillWidth: true
                appModel: sidebar.appModel
            }

            ResultNote {
                objectName: "resultNote"
                Layout.topMargin: 14
                Layout.fillWidth: true
                visible: sidebar.appModel.hasLastResult
                result: sidebar.appModel.lastResult
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 20
            }

            MemoryCard {
                objectName: "memoryCard"
                Layout.bottomMargin: 28
                Layout.fillWidth: true
                appModel: sidebar.appModel
            }
        }
    }

    FollowFocus {
        flickable: scroller
    }
}
