import QtQuick
import QtQuick.Window
import Qt.labs.platform as Platform
import Velmora

// The one window: dark, content up to the top of the client area, with the
// "Scan Again" command in the native menu bar where the desktop has one and
// on Ctrl+R (Command-R on macOS) everywhere.
Window {
    id: window

    required property AppModel appModel
    // Not while the confirmation sheet is open: a scan would rebuild the
    // selection under the plan the sheet shows.
    readonly property bool canScan: appModel.phase === AppModel.Ready && !appModel.showConfirm

    // The room the window may take on its screen (the screen's available
    // area, less the window's frame); empty when unknown. The window opens at
    // its default size where that fits and never larger than this room, and
    // the minimum shrinks to what fits.
    property size availableArea: Qt.size(0, 0)
    function fit(wanted, room) { return room > 0 ? Math.min(wanted, room) : wanted }

    width: fit(1220, availableArea.width)
    height: fit(820, availableArea.height)
    minimumWidth: fit(1080, availableArea.width)
    minimumHeight: fit(740, availableArea.height)
    visible: true
    title: appModel.words.appName
    color: Theme.ink

    ContentView {
        anchors.fill: parent
        focus: true
        appModel: window.appModel
    }

    Shortcut {
        sequences: ["Ctrl+R"]
        enabled: window.canScan
        onActivated: window.appModel.scan()
    }

    // Qt's native menus need a menu bar the desktop draws (macOS, or a global
    // menu on Linux); without one there is nothing to put the command in.
    Loader {
        active: Qt.platform.os === "osx" || Desktop.nativeMenuBar === true
        sourceComponent: Platform.MenuBar {
            Platform.Menu {
                title: window.appModel.words.menuFile
                Platform.MenuItem {
                    text: window.appModel.words.menuScanAgain
                    enabled: window.canScan
                    // The window-wide shortcut above answers the key; the menu only shows it.
                    shortcut: "Ctrl+R"
                    onTriggered: window.appModel.scan()
                }
            }
        }
    }
}
