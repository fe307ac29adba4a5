import QtQuick
import Kivora

// The theme's divider: 1 px in the border colour, horizontal unless `vertical`.
Rectangle {
    property bool vertical: false

    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    color: AppTheme.border
}
