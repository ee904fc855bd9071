pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Logs de Errores" ("/error-logs"): the error log as the settings screen
// loaded it, with copy, share and download.
Page {
    id: root
    objectName: "ErrorLogsView"

    required property ConfigurationsController controller

    background: Rectangle { color: Theme.background }

    component HeaderAction: ToolButton {
        id: action
        property string iconName
        font.pixelSize: 15
        font.bold: true
        background: Rectangle { radius: 8; color: action.down || action.hovered ? Theme.background : "transparent" }
        contentItem: RowLayout {
            spacing: 6
            Label { text: action.text; font: action.font; color: Theme.primary; visible: !Responsive.isPhone }
            Icon { name: action.iconName; color: Theme.primary; size: 20 }
        }
        ToolTip.visible: Responsive.isPhone && hovered
        ToolTip.text: text
    }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle {
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4
            ToolButton {
                id: backButton
                objectName: "backButton"
                background: Rectangle { radius: 20; color: backButton.down || backButton.hovered ? Theme.background : "transparent" }
                onClicked: root.controller.errorLog.closeErrorLogs()
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    Icon { anchors.centerIn: parent; name: "arrow-left"; color: Theme.text; size: 24 }
                }
            }
            Label {
                text: "Logs de Errores"
                font.pixelSize: 19
                font.bold: true
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            HeaderAction {
                objectName: "copyLogsButton"
                text: "Copiar"
                iconName: "copy"
                onClicked: root.controller.errorLog.copyErrorLogs()
            }
            HeaderAction {
                objectName: "shareLogsButton"
                text: "Compartir"
                iconName: "share"
                onClicked: root.controller.errorLog.shareErrorLogs()
            }
            HeaderAction {
                objectName: "downloadLogsButton"
                text: "Descargar"
                iconName: "download"
                onClicked: root.controller.errorLog.downloadErrorLogs()
            }
        }
    }

    BusyIndicator {
        objectName: "logsLoading"
        anchors.centerIn: parent
        running: root.controller.errorLog.isLoading
        visible: running
        palette.dark: Theme.primary
    }

    Flickable {
        id: scroller
        objectName: "logsScroller"
        anchors.fill: parent
        visible: !root.controller.errorLog.isLoading
        contentWidth: width
        contentHeight: logText.implicitHeight + 2 * margin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        readonly property real margin: Responsive.height * 0.02

        TextEdit {
            id: logText
            objectName: "logsText"
            x: scroller.margin
            y: scroller.margin
            width: scroller.width - 2 * scroller.margin
            text: root.controller.errorLog.errorLogs !== "" ? root.controller.errorLog.errorLogs : "No hay logs disponibles."
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            font.pixelSize: 14
            font.family: "monospace"
            color: Theme.text
        }
    }
}
