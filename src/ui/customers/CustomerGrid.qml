import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customers: on phones a grid of cards that appends the next page near
// its end; on tablets and desktops the paged table.
Item {
    id: root
    objectName: "customerGrid"

    required property CustomersController controller
    property int columns: 2
    readonly property bool phone: Responsive.isPhone

    // The loaded grid (phones) scrolls back to its first row.
    signal toTopRequested()
    function scrollToTop() { toTopRequested() }

    // The label of an identity document type in the lists.
    function documentLabel(code) {
        switch (String(code)) {
        case "1": return "DNI"
        case "6": return "RUC"
        case "4": return "CE"
        case "7": return "PASAPORTE"
        default: return "DOC"
        }
    }
    function initial(name) {
        return name && name.length > 0 ? name.charAt(0).toUpperCase() : "?"
    }

    Loader {
        id: gridLoader
        anchors.fill: parent
        active: root.phone
        sourceComponent: GridView {
            id: grid
            objectName: "customerCards"
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            readonly property int spacing: 16
            cellWidth: width / root.columns
            cellHeight: cellWidth / 0.62
            model: {
                const rows = []
                for (const customer of root.controller.customers)
                    rows.push(customer)
                if (root.controller.isLoadingMore)
                    rows.push({ spinner: true })
                return rows
            }

            Connections {
                target: root
                function onToTopRequested() { toTopAnimation.start() }
            }
            ScrollKeeper { view: grid; source: root.controller }
            NumberAnimation on contentY {
                id: toTopAnimation
                running: false
                to: grid.originY
                duration: 400
                easing.type: Easing.OutCubic
            }

            onContentYChanged: {
                if (!moving && !flicking)
                    return
                root.controller.scrolled(contentY - originY, 0, Math.max(0, contentHeight - height))
            }
            onDragEnded: if (contentY - originY < -60) root.controller.refresh()
            Connections {
                target: root.controller
                function onScrollOffsetRequested(delta) { grid.contentY += delta }
            }

            delegate: Item {
                id: cell
                required property var modelData
                width: grid.cellWidth
                height: grid.cellHeight
                readonly property bool spinner: modelData.spinner === true

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: cell.spinner
                    running: visible
                }
                Rectangle {
                    objectName: "customerCard"
                    visible: !cell.spinner
                    anchors.fill: parent
                    anchors.margins: grid.spacing / 2
                    radius: 16
                    color: Theme.surface
                    border.color: Theme.border

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.controller.toCustomerForm(cell.modelData.id)
                    }
                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        anchors.topMargin: 16
                        spacing: 6
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 48
                            height: 48
                            radius: 24
                            color: Theme.primary
                            Label {
                                objectName: "customerInitial"
                                anchors.centerIn: parent
                                text: cell.spinner ? "" : root.initial(cell.modelData.name)
                                color: Theme.surface
                                font.pixelSize: 20
                                font.bold: true
                            }
                        }
                        Label {
                            objectName: "customerCardName"
                            width: parent.width
                            text: cell.modelData.name || ""
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.bold: true
                            color: Theme.text
                        }
                        Label {
                            width: parent.width
                            visible: !!cell.modelData.tradeName
                            text: cell.modelData.tradeName || ""
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                        Label {
                            objectName: "customerCardDocument"
                            width: parent.width
                            text: cell.spinner ? "" : root.documentLabel(cell.modelData.identityDocumentTypeId) + ": "
                                                      + cell.modelData.number
                            horizontalAlignment: Text.AlignHCenter
                            // A document number is shown whole.
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            font.pixelSize: 12
                            color: Theme.text
                        }
                        Repeater {
                            model: cell.spinner ? [] : [cell.modelData.telephone, cell.modelData.email, cell.modelData.address]
                            Label {
                                required property var modelData
                                required property int index
                                objectName: index === 0 ? "customerCardTelephone" : ""
                                width: parent.width
                                visible: !!modelData
                                text: modelData || ""
                                horizontalAlignment: Text.AlignHCenter
                                // The telephone is a figure: shown whole.
                                wrapMode: index === 0 ? Text.WrapAnywhere : Text.NoWrap
                                elide: index === 0 ? Text.ElideNone : Text.ElideRight
                                maximumLineCount: index === 0 ? 2 : 1
                                font.pixelSize: 12
                                color: Theme.textSecondary
                            }
                        }
                    }
                    ToolButton {
                        objectName: "customerCardDelete"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        Accessible.name: "Eliminar"
                        contentItem: Icon { name: "delete"; color: Theme.error; size: 22 }
                        onClicked: root.controller.deleteCustomer(cell.modelData.id)
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: !root.phone
        sourceComponent: CustomerTable {
            controller: root.controller
            grid: root
        }
    }
}
