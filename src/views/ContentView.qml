import QtQuick
import Velmora
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T

// The root view: the sidebar beside the main column over the shared
// background; the scanning state until the first findings, then the findings
// page; the confirmation sheet while the model asks for it.
FocusScope {
    id: root

    required property AppModel appModel

    // Only a scan with nothing to show yet shows the scanning state.
    readonly property bool showScanning: appModel.phase === AppModel.Scanning && appModel.categoryCount === 0

    // The start-up task: one scan each time the root view comes on screen.
    Component.onCompleted: appModel.scan()

    // Keys nothing else took scroll the findings page.
    Keys.onPressed: (event) => {
        const page = findingsLoader.item
        if (!page || !findingsLoader.shown) return
        const step = event.key === Qt.Key_Up ? -40 : event.key === Qt.Key_Down ? 40
                   : event.key === Qt.Key_PageUp ? -page.height * 0.9 : event.key === Qt.Key_PageDown ? page.height * 0.9
                   : event.key === Qt.Key_Home ? -page.contentHeight : event.key === Qt.Key_End ? page.contentHeight
                   : 0
        if (step === 0) return
        page.scrollBy(step)
        event.accepted = true
    }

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

    FocusRing {
        scope: root
    }

    // The confirmation sheet, shown while the model asks for it. The sheet's
    // own cancel and Escape clear showConfirm; nothing else closes it. Tab
    // stays inside it and starts on Cancel; closed, the focus goes back.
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

        // Where the focus was, and whether the keyboard put it there.
        property Item returnFocus: null
        property int focusReason: Qt.OtherFocusReason
        onAboutToShow: {
            returnFocus = root.Window.activeFocusItem
            focusReason = returnFocus !== null && returnFocus.visualFocus === true ? Qt.TabFocusReason
                                                                                   : Qt.OtherFocusReason
        }
        onOpened: if (sheetLoader.item) sheetLoader.item.focusCancel(focusReason)
        // After the popup has handed the focus back to the window.
        onClosed: Qt.callLater(function () {
            const back = sheet.returnFocus
            if (back && back.activeFocusOnTab && back.enabled && back.visible) back.forceActiveFocus(sheet.focusReason)
            sheet.returnFocus = null
        })

        contentItem: Loader {
            id: sheetLoader
            objectName: "sheetLoader"
            // A fresh sheet each time it is presented.
            active: sheet.visible
            sourceComponent: ConfirmSheet {
                appModel: root.appModel
                // 32 points clear of the window's top and bottom edges.
                maximumHeight: root.height - 64
            }
        }
    }
}
