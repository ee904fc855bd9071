import QtQuick
import Pos.Ui

// The frame's clock: the time above today's date (dd/MM/yyyy).
Column {
    id: root

    required property LayoutController layout

    spacing: 0

    Text {
        objectName: "clockTime"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.layout ? root.layout.clock.currentTime : ""
        color: Theme.surface
        font.bold: true
        font.pixelSize: 16
    }
    Text {
        objectName: "clockDate"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.layout ? root.layout.clock.currentDate : ""
        color: Theme.surface
        font.pixelSize: 12
    }
}
