import QtQuick
import Velmora

// The findings page: header, the optional restart callout and access banner,
// one section per tier that has categories, the tips and the map of the home
// folder.
Flickable {
    id: page
    objectName: "findingsPage"

    required property AppModel appModel
    property bool revealed: false

    // The entrance plays once, when the page first comes on screen.
    Component.onCompleted: revealed = true

    contentWidth: width
    // The stack starts 50 down; the page ends where the stack does.
    contentHeight: stack.y + stack.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    function scrollBy(dy) {
        contentY = Math.max(0, Math.min(Math.max(0, contentHeight - height), contentY + dy))
    }

    // Brings the map's top into view and puts the focus on its first folder,
    // with the focus ring when the keyboard asked.
    function showMap(fromKeyboard) {
        const top = mapSection.mapToItem(page.contentItem, 0, 0).y - 40
        contentY = Math.max(0, Math.min(Math.max(0, contentHeight - height), top))
        map.focusFirstRow(fromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    // Opens the row of what lies outside the home folder, brings it into
    // view from its heading down and puts the focus on it.
    function showOutside(fromKeyboard) {
        page.appModel.outsideOpen = true
        if (!map.outsideRow()) return showMap(fromKeyboard)
        map.focusOutside(fromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
        revealOutside(true)
    }

    // Scrolls the opened row of what lies outside the home folder into view,
    // heading first: with `toTop`, or where the row is taller than the page,
    // its heading goes just below the top edge; otherwise the page moves only
    // as far as it takes to show the whole row. Once more when the opened row
    // has been laid out, as its parts come in below the heading.
    function revealOutside(toTop) {
        placeOutside(toTop)
        outsideReveal = toTop ? 2 : 1
    }
    function placeOutside(toTop) {
        const top = map.outsideTop()
        if (isNaN(top)) return
        const base = map.mapToItem(page.contentItem, 0, 0).y
        const start = base + top
        const end = base + map.outsideBottom() + 24
        let y = contentY
        if (toTop || end - start > height) y = start
        else if (end > contentY + height) y = end - height
        else if (start < contentY) y = start
        contentY = Math.max(0, Math.min(Math.max(0, contentHeight - height), y))
    }
    // 0, or the reveal to repeat after the next frame: 1 as little as it
    // takes, 2 to the top.
    property int outsideReveal: 0
    Connections {
        target: page.Window.window
        enabled: page.outsideReveal > 0
        function onFrameSwapped() {
            const toTop = page.outsideReveal === 2
            page.outsideReveal = 0
            page.placeOutside(toTop)
        }
    }
    // Scrolling by hand in between leaves the page where it is put.
    onMovementStarted: outsideReveal = 0

    FollowFocus {
        flickable: page
    }

    // Wraps a child with its bottom spacing; hidden children take no room.
    component Section: Item {
        id: section
        default property alias content: holder.data
        property real spacingAfter: 0
        width: stack.width
        height: holder.childrenRect.height + spacingAfter
        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
        }
    }

    // Fade and rise after a stagger by fixed tier position.
    component TierEntrance: Section {
        id: entrance
        property int position: 0
        opacity: 0
        transform: Translate { id: rise; y: 18 }
        SequentialAnimation {
            running: page.revealed
            PauseAnimation { duration: 120 * entrance.position }
            ParallelAnimation {
                Spring { target: entrance; property: "opacity"; to: 1; response: 0.7; dampingFraction: 1.0 }
                Spring { target: rise; property: "y"; to: 0; response: 0.7; dampingFraction: 1.0 }
            }
        }
    }

    Column {
        id: stack
        x: 76
        y: 50
        width: page.width - 76 - 48
        spacing: 0

        Section {
            spacingAfter: 26
            Header {
                width: parent.width
                appModel: page.appModel
                onMapRequested: (fromKeyboard) => page.showMap(fromKeyboard)
            }
        }

        Section {
            objectName: "restartSection"
            spacingAfter: 30
            visible: page.appModel.swapIsLarge
            RestartCallout {
                width: parent.width
                words: page.appModel.words
                texts: page.appModel.memoryText
            }
        }

        Section {
            objectName: "accessSection"
            spacingAfter: 30
            visible: page.appModel.needsFullDiskAccess
            AccessBanner {
                width: Math.min(parent.width, 760)
                appModel: page.appModel
            }
        }

        Repeater {
            model: page.appModel.tiers
            delegate: TierEntrance {
                id: entry
                required property var modelData
                required property int index
                objectName: "tierSection" + index
                position: index
                spacingAfter: 44
                visible: entry.modelData.categories.count > 0
                TierSection {
                    width: parent.width
                    appModel: page.appModel
                    index: entry.index + 1
                    risk: entry.modelData.risk
                    title: entry.modelData.title
                    description: entry.modelData.description
                    categories: entry.modelData.categories
                }
            }
        }

        Section {
            id: tipsEntrance
            objectName: "tipsSection"
            // The page ends 60 below its last section.
            spacingAfter: mapSection.visible ? 44 : 60
            visible: page.appModel.tipCount > 0
            opacity: 0
            SequentialAnimation {
                running: page.revealed
                PauseAnimation { duration: 450 }
                NumberAnimation {
                    target: tipsEntrance; property: "opacity"; to: 1; duration: 600
                    easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }
            TipsSection {
                width: parent.width
                tips: page.appModel.tips
                words: page.appModel.words
                onOutsideRequested: (fromKeyboard) => page.showOutside(fromKeyboard)
            }
        }

        Section {
            id: mapSection
            objectName: "mapSection"
            spacingAfter: 60
            visible: page.appModel.hasMap
            opacity: 0
            SequentialAnimation {
                running: page.revealed
                PauseAnimation { duration: 550 }
                NumberAnimation {
                    target: mapSection; property: "opacity"; to: 1; duration: 600
                    easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }
            MapSection {
                id: map
                width: parent.width
                appModel: page.appModel
                viewport: page
                onOutsideOpened: page.revealOutside(false)
            }
        }
    }
}
