import QtQuick

// Text that screen readers read as it is shown. Plain: what it shows may be a
// name from the disk, and markup there is part of the name.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}
