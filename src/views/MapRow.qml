import QtQuick
import Velmora
import QtQuick.Layouts

// One row of the map, as the delegate of the map's rows: a folder (a button
// that opens or closes it, with a reveal button), or what the folder above
// holds besides its folders (the files its subfolders link to together, and
// everything else in it), indented by depth; its name and place, a bar of its
// share of the home folder with what the findings cover in the safe tier's
// colour, its share and its size.
Item {
    id: row

    required property AppModel appModel
    // Whether a divider goes above this row.
    property bool divided: index > 0
    // The row's roles, from the map's rows.
    required property int index
    required property string name
    required property string path
    required property string place
    required property double bytes
    required property double share
    required property double coveredShare
    required property string shareText
    required property string coveredText
    required property int depth
    required property bool expandable
    required property bool expanded
    required property string kind
    required property string spoken
    required property string detail

    readonly property bool isFolder: kind === "folder"
    // Deep folders stop stepping right where the row would have no room left.
    readonly property real indent: Math.min(depth, 12) * 22
    // With the row's width, within bounds: names and places keep their room
    // in a narrow window, and the bars tell more in a wide one.
    readonly property real barWidth: Math.round(Math.max(84, Math.min(160, width * 0.16)))
    property bool hover: hoverHandler.hovered

    implicitHeight: layout.implicitHeight + 18

    // Takes the keyboard's focus, as Tab would give it for `reason`; false
    // for a row that has no button.
    function focusButton(reason) {
        if (!row.isFolder) return false
        button.forceActiveFocus(reason)
        return true
    }
    function focusReveal(reason) {
        if (!row.isFolder) return false
        reveal.forceActiveFocus(reason)
        return true
    }
    // The list makes rows as the page scrolls, in no order of its own: Tab
    // and Shift+Tab go from row to row as they are shown, where the
    // neighbour is made; past the rows made, the window's own order goes on.
    function moveFocus(step, event) {
        const view = row.ListView.view
        for (let i = row.index + step; view && i >= 0 && i < view.count; i += step) {
            const other = view.itemAtIndex(i)
            if (!other) break
            if (step > 0 ? other.focusButton(Qt.TabFocusReason) : other.focusReveal(Qt.BacktabFocusReason)) {
                event.accepted = true
                return
            }
        }
        event.accepted = false
    }

    // "2.4 GB in findings", in the safe tier's colour.
    component Covered: Text {
        textFormat: Text.PlainText
        objectName: "mapRowCovered"
        maximumLineCount: 1
        font: Theme.figureFont(10.5, Font.Medium)
        color: Theme.tierColor(Risk.Safe)
        Accessible.ignored: true
    }

    HoverHandler { id: hoverHandler }

    Rectangle {
        objectName: "mapRowDivider"
        visible: row.divided
        x: 14 + row.indent
        width: row.width - x - 14
        height: 1
        color: Theme.alpha(Theme.hairline, 0.5)
    }

    // The row's shape, for the hover and the focus ring: inset so the ring
    // stays inside the card.
    Rectangle {
        id: shape
        anchors.fill: parent
        anchors.leftMargin: 5
        anchors.rightMargin: 5
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        radius: 10
        color: Theme.alpha(Theme.paper, 0.035)
        visible: row.isFolder && row.hover
    }

    // The whole row opens and closes the folder; drawn behind its content,
    // before the reveal button in the focus chain.
    PlainButton {
        id: button
        objectName: "mapRowButton"
        anchors.fill: shape
        z: -1
        visible: row.isFolder
        focusRadius: 10
        // Read by screen readers as an open or closed disclosure, where there is something to open.
        readonly property bool expanded: row.expanded
        readonly property bool expandable: row.expandable
        Accessible.name: row.spoken
        Accessible.description: row.detail
        Keys.onBacktabPressed: (event) => row.moveFocus(-1, event)
        // Shift+Tab may come as Tab with Shift held.
        Keys.onTabPressed: (event) => {
            if (event.modifiers & Qt.ShiftModifier) row.moveFocus(-1, event)
            else event.accepted = false
        }
        onClicked: row.appModel.map.toggle(row.index)
        HoverHandler { cursorShape: row.expandable ? Qt.PointingHandCursor : Qt.ArrowCursor }
    }

    RowLayout {
        id: layout
        x: 14 + row.indent
        width: row.width - x - 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: chevron.implicitHeight
            Symbol {
                id: chevron
                objectName: "mapChevron"
                anchors.centerIn: parent
                visible: row.expandable
                name: "chevron.down"
                size: 11
                color: Theme.paperFaint
                rotation: row.expanded ? 0 : -90
                Behavior on rotation { Spring { response: 0.35; dampingFraction: 1.0 } }
            }
        }

        // The button names the row; these are what it draws: the name with
        // what the findings cover in it, and below them its place.
        Column {
            id: texts
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 1
            // What the findings cover goes beside the name where both fit,
            // else beside the place: the name is the last to be shortened.
            readonly property bool coveredBesideName:
                !row.isFolder || name.implicitWidth + 8 + covered.implicitWidth <= texts.width
            Row {
                width: texts.width
                spacing: 8
                Text {
                    id: name
                    textFormat: Text.PlainText
                    objectName: "mapRowName"
                    width: Math.min(implicitWidth, texts.width - (covered.visible && texts.coveredBesideName ? covered.implicitWidth + 8 : 0))
                    text: row.name
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Theme.textFont(13, row.isFolder ? Font.Medium : Font.Normal)
                    color: row.isFolder ? Theme.paper : Theme.paperDim
                    // A folder's button names it; the rest of a folder is read here.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.spoken
                    Accessible.ignored: row.isFolder || !row.visible
                }
                Covered {
                    id: covered
                    text: row.coveredText
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.coveredText.length > 0 && texts.coveredBesideName
                }
            }
            Row {
                width: texts.width
                spacing: 8
                visible: row.isFolder
                Text {
                    textFormat: Text.PlainText
                    objectName: "mapRowPlace"
                    width: Math.min(implicitWidth, texts.width - (coveredBelow.visible ? coveredBelow.implicitWidth + 8 : 0))
                    text: row.place
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Theme.figureFont(10.5, Font.Medium)
                    color: Theme.paperFaint
                    Accessible.ignored: true
                }
                Covered {
                    id: coveredBelow
                    text: row.coveredText
                    visible: row.coveredText.length > 0 && !texts.coveredBesideName
                }
            }
        }

        // The share of the home folder, and the part of it the findings cover.
        Item {
            objectName: "mapBar"
            Layout.preferredWidth: row.barWidth
            Layout.preferredHeight: 6
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: Theme.alpha(Theme.paper, 0.07)
            }
            Rectangle {
                objectName: "mapBarShare"
                width: row.bytes > 0 ? Math.max(2, row.share * row.barWidth) : 0
                height: parent.height
                radius: 3
                color: Theme.alpha(Theme.paper, row.isFolder ? 0.45 : 0.25)
            }
            Rectangle {
                objectName: "mapBarCovered"
                visible: row.coveredShare > 0
                width: Math.max(2, row.coveredShare * row.barWidth)
                height: parent.height
                radius: 3
                color: Theme.tierColor(Risk.Safe)
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "mapRowShare"
            Layout.minimumWidth: 44
            horizontalAlignment: Text.AlignRight
            text: row.shareText
            font: Theme.figureFont(11, Font.Medium)
            color: Theme.paperDim
            Accessible.ignored: true
        }

        // Shown while the pointer is over the row or the keyboard is on it.
        Item {
            Layout.preferredWidth: reveal.implicitWidth
            Layout.preferredHeight: reveal.implicitHeight
            PlainButton {
                id: reveal
                Keys.onTabPressed: (event) => {
                    if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                    else row.moveFocus(1, event)
                }
                objectName: "mapRevealButton"
                visible: row.isFolder
                padding: 4
                focusRadius: 4
                opacity: row.hover || reveal.visualFocus ? 1 : 0
                Accessible.name: row.appModel.words.reveal
                Accessible.description: row.name
                contentItem: Symbol {
                    name: "magnifyingglass"
                    size: 11
                    color: Theme.paperDim
                }
                onClicked: Desktop.reveal(row.path)
                HoverHandler {
                    id: revealHover
                    cursorShape: Qt.PointingHandCursor
                }
                Loader {
                    active: revealHover.hovered
                    sourceComponent: HintBubble {
                        visible: true
                        text: row.appModel.words.reveal
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "mapRowSize"
            Layout.minimumWidth: 70
            horizontalAlignment: Text.AlignRight
            text: Format.bytes(row.bytes)
            font: Theme.figureFont(12, Font.Medium)
            color: row.isFolder ? Theme.paper : Theme.paperDim
            Accessible.ignored: true
        }
    }
}
