import QtQuick
import Velmora
import QtQuick.Layouts
import QtQuick.Templates as T

// The fixed left column: wordmark, disk dial and legend, the clean button,
// the last clean's result, and the memory card pinned to the bottom. When the
// window is too short for all of it the column scrolls, and shows that it
// does: its scroll bar stays in sight, and an edge with more beyond it fades
// into the ground, so no line looks cut off. The keyboard's focus scrolls
// what it reaches clear of the fades.
Item {
    id: sidebar

    required property AppModel appModel

    implicitWidth: 356
    width: 356

    readonly property bool scrolls: scroller.contentHeight > scroller.height + 0.5
    // How far the edges fade where the column goes on beyond them.
    readonly property real fadeHeight: 32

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

        // Only when the column is taller than the window: faint at rest,
        // brighter while the column moves.
        T.ScrollIndicator.vertical: T.ScrollIndicator {
            objectName: "sidebarScrollIndicator"
            // Above the fades.
            parent: sidebar
            z: 1
            x: sidebar.width - width - 6
            y: scroller.y
            height: scroller.height
            width: 3
            padding: 0
            visible: sidebar.scrolls
            opacity: active ? 1 : 0.55
            Behavior on opacity { NumberAnimation { duration: 300 } }
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.paperFaint
            }
        }

        ColumnLayout {
            id: column
            objectName: "sidebarColumn"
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

    // The ground the column lies on, where the fades are: near the top the
    // teal glow shows through the column's shade, lower down only ink.
    function ground(glow) {
        const shade = 0.835  // the column's shade, 28% to 5% black, on average
        const mix = (a, b) => (a * (1 - glow) + b * glow) * shade
        return Qt.rgba(mix(Theme.ink.r, Theme.tealGlow.r), mix(Theme.ink.g, Theme.tealGlow.g),
                       mix(Theme.ink.b, Theme.tealGlow.b), 1)
    }
    component EdgeFade: Rectangle {
        id: fade
        property bool more: false
        property bool atTop: false
        property color ground: "black"
        anchors.left: parent.left
        anchors.right: parent.right
        // The hairline along the trailing edge stays drawn.
        anchors.rightMargin: 1
        height: sidebar.fadeHeight
        opacity: more ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        gradient: Gradient {
            GradientStop { position: 0; color: fade.atTop ? fade.ground : Theme.alpha(fade.ground, 0) }
            GradientStop { position: 1; color: fade.atTop ? Theme.alpha(fade.ground, 0) : fade.ground }
        }
    }
    EdgeFade {
        objectName: "sidebarFadeTop"
        anchors.top: parent.top
        atTop: true
        more: sidebar.scrolls && scroller.contentY > 0.5
        ground: sidebar.ground(0.45)
    }
    EdgeFade {
        objectName: "sidebarFadeBottom"
        anchors.bottom: parent.bottom
        more: sidebar.scrolls && scroller.contentY < scroller.contentHeight - scroller.height - 0.5
        ground: sidebar.ground(0)
    }

    FollowFocus {
        flickable: scroller
        // Clear of the fades, with room for the focus ring.
        margin: sidebar.fadeHeight + 8
    }
}
