import QtQuick
import Pos.Ui

// A menu entry's icon: its asset when it has one, else its standard icon.
MenuIcon {
    property var entry
    name: entry ? (entry.svgIcon !== "" ? entry.svgIcon : entry.icon) : ""
}
