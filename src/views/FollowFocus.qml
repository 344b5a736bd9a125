import QtQuick

// Scrolls `flickable` so that whatever inside it takes keyboard focus comes
// into view, with a little room around it.
QtObject {
    id: follower

    required property Flickable flickable
    property real margin: 24

    function inside(item) {
        for (let p = item; p; p = p.parent)
            if (p === follower.flickable.contentItem) return true
        return false
    }

    function reveal(item) {
        const f = follower.flickable
        if (!item || !inside(item)) return
        const r = item.mapToItem(f.contentItem, 0, 0, item.width, item.height)
        const top = r.y - margin
        const bottom = r.y + r.height + margin
        const most = Math.max(0, f.contentHeight - f.height)
        if (top < f.contentY) f.contentY = Math.max(0, top)
        else if (bottom > f.contentY + f.height) f.contentY = Math.min(most, bottom - f.height)
    }

    readonly property Connections watch: Connections {
        target: follower.flickable.Window
        function onActiveFocusItemChanged() { follower.reveal(follower.flickable.Window.activeFocusItem) }
    }
}
