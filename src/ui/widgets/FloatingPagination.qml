pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pos.Ui

// The floating page selector of the lists: nothing for one page or none;
// else a white pill with the previous arrow, the pages around the current
// one (first and last always reachable) and the next arrow. It only
// reports; the current page is its user's.
Item {
    id: root

    property int currentPage: 1
    property int totalPages: 0
    readonly property var pages: WidgetRules.pageWindow(currentPage, totalPages)

    signal pageRequested(int page)

    visible: totalPages > 1
    implicitWidth: pill.width
    implicitHeight: pill.height + 4

    Rectangle {
        // soft shadow, 4 below
        x: pill.x
        y: pill.y + 4
        width: pill.width
        height: pill.height
        radius: 30
        color: Theme.shadow
    }
    Rectangle {
        id: pill
        anchors.horizontalCenter: parent.horizontalCenter
        width: row.implicitWidth + 16
        height: 44
        radius: 30
        color: Theme.surface
        border.color: Theme.border

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 0

            ToolButton {
                objectName: "pagePrevious"
                enabled: root.currentPage > 1
                width: 32
                height: 32
                background: Item {}
                contentItem: Icon { name: "chevron-left"; size: 16; color: parent.enabled ? Theme.primary : Theme.grey }
                onClicked: root.pageRequested(root.currentPage - 1)
            }
            Repeater {
                model: root.pages
                delegate: Item {
                    id: entry
                    required property int modelData
                    readonly property bool current: entry.modelData === root.currentPage
                    width: entry.modelData === 0 ? 22 : 32
                    height: 32
                    Text {
                        visible: entry.modelData === 0
                        anchors.centerIn: parent
                        text: "..."
                        color: Theme.grey
                        font.pixelSize: 12
                    }
                    AbstractButton {
                        objectName: "page_" + entry.modelData
                        visible: entry.modelData !== 0
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        background: Rectangle {
                            radius: 8
                            color: entry.current ? Theme.primary : "transparent"
                            border.color: entry.current ? Theme.primary : Theme.border
                        }
                        contentItem: Text {
                            text: entry.modelData
                            color: entry.current ? Theme.surface : Theme.text
                            font.pixelSize: 13
                            font.bold: entry.current
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: root.pageRequested(entry.modelData)
                    }
                }
            }
            ToolButton {
                objectName: "pageNext"
                enabled: root.currentPage < root.totalPages
                width: 32
                height: 32
                background: Item {}
                contentItem: Icon { name: "chevron-right"; size: 16; color: parent.enabled ? Theme.primary : Theme.grey }
                onClicked: root.pageRequested(root.currentPage + 1)
            }
        }
    }
}
