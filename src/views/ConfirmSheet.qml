import QtQuick
import Velmora
import QtQuick.Templates as T

// The confirmation sheet: what the selection will become, grouped by what
// happens to it, and an explicit acknowledgement when anything is hard to undo.
// The window presents it while appModel.showConfirm is true.
Item {
    id: sheet

    Accessible.role: Accessible.Dialog
    Accessible.name: appModel.words.sheetTitle

    required property AppModel appModel
    // The model holds the acknowledgement and clears it each time the sheet
    // opens and whenever the selection changes.
    readonly property bool understood: appModel.acknowledged

    // What cleaning the selection will do, as the model plans it.
    readonly property var plan: appModel.plan
    readonly property var groups: plan.groups
    readonly property bool canConfirm: appModel.canClean

    // The tallest the sheet may be; the summary scrolls when it has to, the
    // buttons below it always show.
    property real maximumHeight: Infinity

    // Cancel (or Escape) only clears showConfirm; the window closes the sheet from there.
    function cancel() { appModel.showConfirm = false }
    // The model cleans only when the plan needs no acknowledgement or has it.
    function confirm() { appModel.clean() }
    // Where the keyboard starts in the sheet: on Cancel.
    function focusCancel(reason) { cancelButton.forceActiveFocus(reason) }

    Shortcut {
        sequence: "Escape"
        enabled: sheet.visible && sheet.appModel.showConfirm
        context: Qt.WindowShortcut
        onActivated: sheet.cancel()
    }

    // The arrow and page keys scroll the summary wherever the focus is.
    Keys.onPressed: (event) => {
        const step = event.key === Qt.Key_Up ? -40 : event.key === Qt.Key_Down ? 40
                   : event.key === Qt.Key_PageUp ? -summaryArea.height : event.key === Qt.Key_PageDown ? summaryArea.height
                   : 0
        if (step === 0) return
        const most = Math.max(0, summaryArea.contentHeight - summaryArea.height)
        summaryArea.contentY = Math.max(0, Math.min(most, summaryArea.contentY + step))
        event.accepted = true
    }

    width: 560
    implicitWidth: 560
    // Insets, head, summary and foot, as tall as the content allows.
    readonly property real naturalHeight: 64 + head.implicitHeight + summaryColumn.implicitHeight + foot.implicitHeight
    implicitHeight: Math.min(naturalHeight, maximumHeight)

    // inkRaised under a teal glow from the top-leading corner.
    Canvas {
        id: ground
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 12, 12)
            ctx.closePath()
            ctx.fillStyle = Theme.inkRaised
            ctx.fill()
            const glow = ctx.createRadialGradient(0, 0, 0, 0, 0, 420)
            glow.addColorStop(0, Qt.rgba(15 / 255, 74 / 255, 69 / 255, 0.35))
            glow.addColorStop(1, Qt.rgba(15 / 255, 74 / 255, 69 / 255, 0))
            ctx.fillStyle = glow
            ctx.fill()
        }
    }

    // Eyebrow and title.
    Column {
        id: head
        x: 32
        y: 32
        width: sheet.width - 64
        spacing: 0

        Eyebrow {
            text: sheet.appModel.words.sheetEyebrow
            color: Theme.mint
        }

        Item { width: 1; height: 8 }
        ReadableText {
            text: sheet.appModel.words.sheetTitle
            font: Theme.displayFont(28, Font.Normal)
            color: Theme.paper
        }
    }

    // The summary and the acknowledgement, scrolling when the window is too
    // short for them.
    Flickable {
        id: summaryArea
        objectName: "summaryArea"
        x: 32
        y: head.y + head.height
        width: sheet.width - 64
        height: sheet.height - 64 - head.height - foot.height
        contentWidth: width
        contentHeight: summaryColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: summaryColumn
            width: summaryArea.width
            spacing: 0

            Item { width: 1; height: 22 }
            Column {
                id: summary
                objectName: "groupRows"
                width: parent.width
                spacing: 10
                Repeater {
                    model: sheet.groups
                    delegate: Item {
                        id: row
                        required property var modelData
                        readonly property string groupId: modelData.id
                        readonly property string groupTitle: modelData.title
                        readonly property string amount: modelData.amount
                        readonly property color tone: Theme.familyColor(modelData.id)
                        objectName: "group_" + modelData.id
                        width: summary.width
                        height: rowContent.implicitHeight + 28

                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: Theme.cardFill
                            border.width: 1
                            border.color: Theme.hairline
                            antialiasing: true
                        }
                        Row {
                            id: rowContent
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 14
                            Rectangle {
                                width: 34
                                height: 34
                                radius: 9
                                color: Theme.alpha(row.tone, 0.10)
                                antialiasing: true
                                Symbol {
                                    anchors.centerIn: parent
                                    name: row.modelData.symbol
                                    size: 15
                                    color: row.tone
                                }
                            }
                            Column {
                                width: rowContent.width - 34 - 14
                                spacing: 3
                                Item {
                                    width: parent.width
                                    height: Math.max(titleText.implicitHeight, amountText.implicitHeight)
                                    ReadableText {
                                        id: titleText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.modelData.title
                                        font: Theme.textFont(14, Font.DemiBold)
                                        color: Theme.paper
                                    }
                                    ReadableText {
                                        id: amountText
                                        objectName: "groupAmount"
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.amount
                                        font: Theme.figureFont(13, Font.Medium)
                                        color: row.tone
                                    }
                                }
                                ReadableText {
                                    width: parent.width
                                    text: row.modelData.line
                                    wrapMode: Text.Wrap
                                    font: Theme.textFont(12.5, Font.Normal)
                                    color: Theme.paperDim
                                }
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 16; visible: sheet.plan.needsAcknowledgement }
            Item {
                id: acknowledgement
                objectName: "acknowledgement"
                visible: sheet.plan.needsAcknowledgement
                width: parent.width
                height: ackColumn.implicitHeight + 32

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Theme.alpha(Theme.coral, 0.08)
                    border.width: 1
                    border.color: Theme.alpha(Theme.coral, 0.35)
                    antialiasing: true
                }
                Column {
                    id: ackColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10

                    Row {
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "exclamationmark.octagon.fill"
                            size: 14
                            color: Theme.coral
                        }
                        ReadableText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.plan.riskyHeading
                            font: Theme.textFont(14, Font.DemiBold)
                            color: Theme.coral
                        }
                    }

                    // One bullet per caution category with something selected.
                    Repeater {
                        model: sheet.plan.risky
                        delegate: ReadableText {
                            required property var modelData
                            objectName: "riskyLine"
                            width: ackColumn.width
                            text: modelData.line
                            wrapMode: Text.Wrap
                            font: Theme.textFont(12.5, Font.Normal)
                            color: Theme.alpha(Theme.paper, 0.88)
                        }
                    }

                    // Shows the model's acknowledgement; a click or Space flips it.
                    T.CheckBox {
                        id: understoodBox
                        objectName: "understoodBox"
                        checkState: sheet.understood ? Qt.Checked : Qt.Unchecked
                        nextCheckState: function () { return checkState }
                        onClicked: sheet.appModel.acknowledged = !sheet.appModel.acknowledged
                        focusPolicy: Qt.TabFocus
                        text: sheet.appModel.words.sheetUnderstand
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: text
                        AccessibleControl.tracked: true
                        readonly property real focusRadius: 4
                        spacing: 8
                        padding: 0
                        topPadding: 4
                        implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth
                        implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding
                        indicator: Rectangle {
                            x: 0
                            y: understoodBox.topPadding + (understoodBox.availableHeight - height) / 2
                            width: 16
                            height: 16
                            radius: 4
                            color: sheet.understood ? Theme.coral : Qt.rgba(1, 1, 1, 0.06)
                            border.width: 1
                            border.color: sheet.understood ? Theme.coral : Qt.rgba(1, 1, 1, 0.3)
                            antialiasing: true
                            Symbol {
                                anchors.centerIn: parent
                                visible: sheet.understood
                                name: "checkmark"
                                size: 11
                                color: Theme.ink
                            }
                        }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            leftPadding: understoodBox.indicator.width + understoodBox.spacing
                            text: understoodBox.text
                            Accessible.ignored: true
                            font: Theme.textFont(13, Font.Medium)
                            color: Theme.paper
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }

        // In the sheet's right inset, beside the summary, whenever it scrolls:
        // what is below may be a warning.
        T.ScrollIndicator.vertical: T.ScrollIndicator {
            parent: sheet
            x: summaryArea.x + summaryArea.width + 13
            y: summaryArea.y
            height: summaryArea.height
            width: 3
            padding: 0
            visible: summaryArea.contentHeight > summaryArea.height
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.paperFaint
            }
        }
    }

    FollowFocus {
        flickable: summaryArea
    }

    // The footnote and the buttons, always in view.
    Column {
        id: foot
        objectName: "sheetFoot"
        x: 32
        y: sheet.height - 32 - height
        width: sheet.width - 64
        spacing: 0

        Item { width: 1; height: 18 }
        ReadableText {
            width: parent.width
            text: sheet.appModel.words.sheetFootnote
            wrapMode: Text.Wrap
            font: Theme.textFont(12, Font.Normal)
            color: Theme.paperFaint
        }

        Item { width: 1; height: 22 }
        Item {
            width: parent.width
            height: Math.max(cancelButton.implicitHeight, confirmButton.implicitHeight)

            GhostButton {
                id: cancelButton
                objectName: "cancelButton"
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.appModel.words.cancel
                color: Theme.paper
                onClicked: sheet.cancel()
            }

            PlainButton {
                id: confirmButton
                objectName: "confirmButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                enabled: sheet.canConfirm
                opacity: enabled ? 1 : 0.4
                leftPadding: 22
                rightPadding: 22
                focusRadius: 11
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: 40
                text: sheet.appModel.cleanAmount
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: confirmButton.text
                    font: Theme.textFont(14, Font.DemiBold)
                    color: Theme.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 11
                    color: Theme.mint
                    antialiasing: true
                }
                onClicked: sheet.confirm()
            }
        }
    }
}
