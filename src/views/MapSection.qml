import QtQuick
import Velmora

// The map of the whole home folder, after the tiers and tips: a numeral in the
// margin as the tiers have, title and rule, what it covers, the rows that
// explain the rest of the disk, then the folders, biggest first, each opening
// onto its own. Nothing in it is selected or cleared.
Item {
    id: section

    required property AppModel appModel
    // The tiers are 01 to 03; the map comes after them.
    property int index: 4

    readonly property var words: appModel.words
    readonly property var summary: appModel.mapSummary
    // What explains the rest of the disk: the model gives only the rows that
    // have something to say, in their order.
    readonly property var explanationRows: summary.explanations

    implicitHeight: front.implicitHeight

    // Puts the keyboard on the first folder; false when there is none.
    function focusFirstRow(reason) {
        placeWindow()
        rows.forceLayout()
        for (let i = 0; i < rows.count; ++i) {
            const r = rows.itemAtIndex(i)
            if (r && r.focusButton(reason)) return true
            if (!r) break
        }
        return false
    }

    // Decoration: the title says what this is.
    Text {
        textFormat: Text.PlainText
        objectName: "numeral"
        Accessible.ignored: true
        x: -82
        y: titleRow.y - 26
        text: (section.index < 10 ? "0" : "") + section.index
        font: Theme.displayFont(84, Font.Light, true)
        color: Theme.alpha(Theme.paper, 0.09)
    }

    // The page the map scrolls in, when it is in one: only the rows near what
    // it shows are made. Without one, every row is.
    property Flickable viewport: null
    // Every row of the map is this tall, so a row's place is known unmade.
    readonly property real rowHeight: 58
    // The stretch of the rows (from the first row's top) that is made.
    property real windowTop: 0
    property real windowBottom: 0
    function placeWindow() {
        const all = rows.count * rowHeight
        if (!viewport) {
            windowTop = 0
            windowBottom = all
            return
        }
        const cardTop = rowsCard.mapToItem(viewport.contentItem, 0, 0).y + 4
        const margin = viewport.height
        const top = Math.max(0, Math.min(all, viewport.contentY - cardTop - margin))
        const bottom = Math.max(top, Math.min(all, viewport.contentY + viewport.height - cardTop + margin))
        // Whole rows, so the rows the view makes are the same whichever way it scrolls.
        windowTop = Math.floor(top / rowHeight) * rowHeight
        windowBottom = Math.ceil(bottom / rowHeight) * rowHeight
    }
    Connections {
        target: section.viewport
        function onContentYChanged() { section.placeWindow() }
        function onHeightChanged() { section.placeWindow() }
        function onContentHeightChanged() { section.placeWindow() }
    }
    Connections {
        target: rows
        function onCountChanged() { section.placeWindow() }
    }
    Component.onCompleted: placeWindow()

    // The row of what lies outside the home folder, where there is one.
    function outsideRow() {
        for (let i = 0; i < explanationRepeater.count; ++i) {
            const r = explanationRepeater.itemAt(i)
            if (r && r.opens) return r
        }
        return null
    }
    // Puts the keyboard on that row's button; false when there is none.
    function focusOutside(reason) {
        const r = outsideRow()
        if (!r) return false
        r.focusButton(reason)
        return true
    }
    // Where, in this section, a page that shows that row from its heading
    // down puts its top edge: in the gap above the row, so that no line of
    // what comes before is cut in half. NaN when there is no such row.
    function outsideTop() {
        const r = outsideRow()
        if (!r) return NaN
        const top = r.mapToItem(section, 0, 0).y
        // The first row starts the card: the edge goes where the caption
        // ends, in the gap between it and the card.
        return r.divided ? top : top - front.spacing
    }
    // Where that row ends in this section, opened or not.
    function outsideBottom() {
        const r = outsideRow()
        return r ? r.mapToItem(section, 0, r.height).y : NaN
    }
    // The row was opened by its own button.
    signal outsideOpened()

    // One row that explains part of the disk the folders do not: a title,
    // lines and places below it, and a size where it has one. The row of what
    // lies outside the home folder opens, as a folder does, onto its parts.
    component Explanation: Item {
        id: explanation
        property string kind
        property string title
        property var lines: []
        property var paths: []
        property string figure
        property bool divided: false
        property bool opens: false
        property bool open: false
        property string status
        property var parts: []
        property string spoken
        property string spokenDetail
        signal toggled()
        width: parent ? parent.width : 0
        height: visible ? content.implicitHeight + 22 : 0

        function focusButton(reason) { openButton.forceActiveFocus(reason) }

        Rectangle {
            visible: explanation.divided
            x: 16
            width: explanation.width - 32
            height: 1
            color: Theme.alpha(Theme.hairline, 0.5)
        }
        // The whole head of the row opens and closes it, where it opens.
        PlainButton {
            id: openButton
            objectName: "outsideButton"
            visible: explanation.opens
            x: 5
            y: 2
            width: explanation.width - 10
            height: head.implicitHeight + 18
            z: -1
            focusRadius: 10
            readonly property bool expanded: explanation.open
            readonly property bool expandable: true
            Accessible.name: explanation.spoken
            Accessible.description: explanation.spokenDetail
            onClicked: explanation.toggled()
            HoverHandler { id: openHover; cursorShape: Qt.PointingHandCursor }
            background: Rectangle {
                radius: 10
                color: Theme.alpha(Theme.paper, 0.035)
                visible: openHover.hovered
            }
        }
        Column {
            id: content
            x: 16
            y: 11
            width: explanation.width - 32
            spacing: 3
            Item {
                id: head
                width: parent.width
                implicitHeight: headColumn.implicitHeight
                Row {
                    id: headRow
                    spacing: 8
                    width: parent.width - (figureText.visible ? figureText.implicitWidth + 16 : 0)
                    Symbol {
                        objectName: "outsideChevron"
                        visible: explanation.opens
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 11
                        color: Theme.paperFaint
                        rotation: explanation.open ? 0 : -90
                        Behavior on rotation { Spring { response: 0.35; dampingFraction: 1.0 } }
                    }
                    Column {
                        id: headColumn
                        width: headRow.width - (explanation.opens ? 19 : 0)
                        spacing: 3
                        ReadableText {
                            objectName: "explanationTitle"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: explanation.title
                            font: Theme.textFont(13, Font.DemiBold)
                            color: Theme.paper
                        }
                        Repeater {
                            model: explanation.lines
                            delegate: ReadableText {
                                required property string modelData
                                objectName: "explanationLine"
                                width: headColumn.width
                                // A program's name in it: one line, whatever it holds.
                                wrapMode: explanation.kind === "held" ? Text.NoWrap : Text.Wrap
                                maximumLineCount: explanation.kind === "held" ? 1 : 100
                                elide: explanation.kind === "held" ? Text.ElideRight : Text.ElideNone
                                text: modelData
                                font: Theme.textFont(12.5, Font.Normal)
                                color: Theme.paperDim
                            }
                        }
                        Repeater {
                            model: explanation.paths
                            delegate: ReadableText {
                                required property string modelData
                                objectName: "explanationPath"
                                width: headColumn.width
                                // A place: one line, whatever it holds.
                                maximumLineCount: 1
                                elide: Text.ElideMiddle
                                text: modelData
                                font: Theme.figureFont(11, Font.Medium)
                                color: Theme.paperDim
                            }
                        }
                    }
                }
                ReadableText {
                    id: figureText
                    objectName: "explanationFigure"
                    visible: explanation.figure.length > 0
                    x: head.width - width
                    text: explanation.figure
                    font: Theme.figureFont(13, Font.Medium)
                    color: Theme.paper
                }
            }
            // Open: what is being done, then the parts, biggest first.
            ReadableText {
                objectName: "outsideStatus"
                visible: explanation.open && explanation.status.length > 0
                width: parent.width
                topPadding: 6
                wrapMode: Text.Wrap
                text: explanation.status
                font: Theme.textFont(12, Font.Normal)
                color: Theme.paperFaint
            }
            Column {
                objectName: "outsideParts"
                visible: explanation.open
                width: parent.width
                topPadding: 4
                Repeater {
                    model: explanation.open ? explanation.parts : []
                    delegate: OutsidePartRow {
                        width: parent.width
                        appModel: section.appModel
                    }
                }
            }
        }
    }

    Column {
        id: front
        width: section.width
        spacing: 14

        Row {
            id: titleRow
            spacing: 12
            ReadableText {
                id: title
                objectName: "mapTitle"
                text: section.words.mapTitle
                font: Theme.displayFont(22, Font.Medium)
                color: Theme.paper
            }
            Rectangle {
                // On the title's baseline, raised by 5.
                y: title.baselineOffset - height - 5
                width: 22
                height: 2
                color: Theme.alpha(Theme.paper, 0.40)
            }
        }

        ReadableText {
            objectName: "mapCaption"
            width: Math.min(620, front.width)
            bottomPadding: 4
            wrapMode: Text.Wrap
            text: section.summary.caption
            font: Theme.textFont(13, Font.Normal)
            color: Theme.paperDim
        }

        // What the folders below do not explain.
        Item {
            id: explanations
            objectName: "mapExplanations"
            width: front.width
            height: explanationColumn.height
            visible: section.explanationRows.length > 0
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.hairline
            }
            Column {
                id: explanationColumn
                width: parent.width
                Repeater {
                    id: explanationRepeater
                    model: section.explanationRows
                    delegate: Explanation {
                        required property var modelData
                        required property int index
                        // "mapOutside", "mapHeld", "mapReserved", "mapMounts", "mapUnreadable"
                        objectName: "map" + modelData.kind.charAt(0).toUpperCase() + modelData.kind.slice(1)
                        divided: index > 0
                        kind: modelData.kind
                        title: modelData.title
                        lines: modelData.lines
                        paths: modelData.paths
                        figure: modelData.figure
                        opens: modelData.opens
                        open: modelData.opens && section.appModel.outsideOpen
                        status: modelData.status
                        parts: modelData.parts
                        spoken: modelData.spoken
                        spokenDetail: modelData.spokenDetail
                        onToggled: {
                            section.appModel.outsideOpen = !section.appModel.outsideOpen
                            if (section.appModel.outsideOpen) section.outsideOpened()
                        }
                    }
                }
            }
        }

        // The folders, in a card of their own. A map opened thousands of
        // folders deep has thousands of rows: only those near what the page
        // shows are made, the card keeping the height of all of them.
        Item {
            id: rowsCard
            objectName: "mapRows"
            width: front.width
            height: rows.count > 0 ? rows.count * section.rowHeight + 8 : 0
            visible: rows.count > 0
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.hairline
            }
            ListView {
                id: rows
                objectName: "mapRowList"
                x: 0
                width: parent.width
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                // The stretch of rows the page shows, a screen's worth more
                // on either side, positioned where those rows lie in the card.
                y: 4 + section.windowTop
                height: Math.max(1, section.windowBottom - section.windowTop)
                contentY: section.windowTop
                cacheBuffer: section.rowHeight * 4
                model: section.appModel.map
                delegate: MapRow {
                    width: rows.width
                    height: section.rowHeight
                    appModel: section.appModel
                }
            }
        }
    }
}
