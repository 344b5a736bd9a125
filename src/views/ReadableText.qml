import QtQuick

// Text that screen readers read as it is shown.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}
