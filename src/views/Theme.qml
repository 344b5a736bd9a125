pragma Singleton
import QtQuick
import Velmora

// The shared visual language: palette, tier colours, type faces and the
// symbol table. Every colour is created once and shared.
QtObject {
    id: theme

    // Palette
    readonly property color ink: "#0A0D12"
    readonly property color inkRaised: "#10151C"
    readonly property color paper: "#EFE8DA"
    readonly property color paperDim: Qt.rgba(239 / 255, 232 / 255, 218 / 255, 0.56)
    readonly property color paperFaint: Qt.rgba(239 / 255, 232 / 255, 218 / 255, 0.32)
    readonly property color mint: "#7CF2C4"
    readonly property color amber: "#F2B84B"
    // The dial's blocks kept for the system: neither in use nor free.
    readonly property color reservedTone: Qt.rgba(0.55, 0.6, 0.72, 0.55)
    readonly property color coral: "#FF6B5A"
    readonly property color tealGlow: "#0F4A45"
    readonly property color emberGlow: "#4A2A14"
    readonly property color cardFill: Qt.rgba(1, 1, 1, 0.035)
    readonly property color cardFillRaised: Qt.rgba(1, 1, 1, 0.06)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.08)

    function tierColor(risk) {
        return risk === Risk.Caution ? coral : risk === Risk.Review ? amber : mint
    }

    // The colour of a memory tone.
    function toneColor(tone) {
        return tone === MemoryTone.Strained ? coral : tone === MemoryTone.Busy ? amber : mint
    }

    // The colour of a group of the clean plan, by what kind of group it is.
    function familyColor(id) {
        return id === "regen" ? mint : id === "empty" ? coral : amber
    }

    // `c` at opacity `a` (multiplied with the colour's own alpha).
    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    // Type faces.
    readonly property string textFace: "Manrope"
    readonly property string displayFace: "Noto Serif"
    readonly property string figureFace: "JetBrains Mono"
    readonly property string symbolFace: "Material Icons"

    // Sizes in the design are points of a 72-per-inch grid at 1:1 with
    // device-independent pixels; Qt's point size is 1/72 inch at the logical
    // 96 dpi, hence the factor. A desktop that raises its dpi scales text along.
    readonly property real pointScale: 0.75

    function textFont(size, weight) {
        return Qt.font({ family: textFace, pointSize: size * pointScale, weight: weight === undefined ? Font.Normal : weight })
    }
    function displayFont(size, weight, italic) {
        return Qt.font({ family: displayFace, pointSize: size * pointScale, weight: weight === undefined ? Font.Normal : weight, italic: italic === true })
    }
    function figureFont(size, weight) {
        return Qt.font({ family: figureFace, pointSize: size * pointScale, weight: weight === undefined ? Font.Medium : weight })
    }
    // Symbols are drawn as icon-font ligatures; the glyph fills its em square,
    // so it is drawn a little larger than the text size it stands beside.
    readonly property real symbolScale: 1.2
    function symbolFont(size) {
        return Qt.font({ family: symbolFace, pixelSize: Math.round(size * symbolScale) })
    }

    // Symbol names used by the views, mapped to Material Icons ligatures.
    readonly property var symbols: ({
        "shippingbox": "inventory_2",
        "doc.text.magnifyingglass": "find_in_page",
        "hammer": "build",
        "terminal": "terminal",
        "opticaldiscdrive": "album",
        "arrow.down.circle": "arrow_circle_down",
        "iphone.gen3": "smartphone",
        "ipad.and.iphone": "devices",
        "square.stack.3d.up": "layers",
        "externaldrive.badge.timemachine": "backup",
        "archivebox": "archive",
        "wrench.and.screwdriver": "handyman",
        "trash": "delete",
        "trash.slash": "delete_forever",
        "gearshape.2": "settings",
        "icloud.and.arrow.down": "cloud_download",
        "cpu": "memory",
        "gamecontroller": "videogame_asset",
        "internaldrive": "storage",
        "arrow.clockwise": "refresh",
        "arrow.right": "arrow_forward",
        "arrow.triangle.2.circlepath": "autorenew",
        "checkmark": "check",
        "checkmark.seal.fill": "verified",
        "chevron.down": "expand_more",
        "exclamationmark.octagon.fill": "report",
        "exclamationmark.triangle.fill": "warning",
        "lock.shield": "security",
        "magnifyingglass": "search",
        "minus": "remove",
        "power": "power_settings_new"
    })

    // The ligature for a symbol name; an unknown name draws a neutral dot
    // rather than its own letters.
    function glyph(name) {
        const g = symbols[name]
        return g === undefined ? "circle" : g
    }
}
