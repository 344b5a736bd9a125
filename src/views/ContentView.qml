import QtQuick
import Velmora
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T

// The root view: the sidebar beside the main column over the shared
// background; the scanning state until the first findings, then the findings
// page; the confirmation sheet while the model asks for it.
Item {
    id: root

    required property AppModel appModel

    // Only a scan with nothing to show yet shows the scanning state.
    readonly property bool showScanning: appModel.phase === AppModel.Scanning && appModel.categoryCount === 0

    // The start-up task: one scan each time the root view comes on screen.
    Component.onCompleted: appModel.scan()

    AtmosphereBackground {
        anchors.fill: parent
    }

    Sidebar {
        id: sidebar
        appModel: root.appModel
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    Item {
        id: mainColumn
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        // Each side is built fresh when it comes in, so the pulse and the
        // entrance start over; it stays until its fade out is done.
        Loader {
            id: scanningLoader
            objectName: "scanningLoader"
            anchors.fill: parent
            readonly property bool shown: root.showScanning
            active: shown || opacity > 0
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { Spring { response: 0.7; dampingFraction: 1.0 } }
            sourceComponent: ScanningState { appModel: root.appModel }
        }
        Loader {
            id: findingsLoader
            objectName: "findingsLoader"
            anchors.fill: parent
            readonly property bool shown: !root.showScanning
            active: shown || opacity > 0
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { Spring { response: 0.7; dampingFraction: 1.0 } }
            sourceComponent: Findings { appModel: root.appModel }
        }
    }

    // The confirmation sheet, shown while the model asks for it. The sheet's
    // own cancel and Escape clear showConfirm; nothing else closes it.
    C.Popup {
        id: sheet
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        visible: root.appModel.showConfirm
        modal: true
        focus: true
        dim: true
        padding: 0
        closePolicy: C.Popup.NoAutoClose
        background: null
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

        contentItem: Loader {
            objectName: "sheetLoader"
            // A fresh sheet each time it is presented.
            active: sheet.visible
            sourceComponent: ConfirmSheet { appModel: root.appModel }
        }
    }
}
