import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1220
    height: 820
    minimumWidth: 1080
    minimumHeight: 740
    visible: true
    title: "Velmora"
    color: "#0A0D12"
}
