import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The products tab: the current item page as a table (48-pixel rows) whose
// highlighted row the arrow keys move and Enter adds to the cart, and a
// footer that pages. The rows, the highlighted row and the paging are the
// controller's; the table keeps only its focus and its scroll position.
// Opening the tab leaves the focus in the search field (which steers the
// highlight too); the table takes it when a row is tapped. Keys pass on
// after the table has acted, so the screen's shortcuts see them too.
FocusScope {
    id: root
    objectName: "productTable"

    required property var controller
    readonly property var rows: controller ? controller.catalogue.filteredItems : []
    readonly property int rowCount: rows ? rows.count : 0
    // The highlighted row (kept here: the controller has no field for it).
    property int selectedIndex: 0
    readonly property bool showPurchasePrice: controller ? controller.settings.showPurchasePrice : false
    readonly property int rowHeight: 48
    // Column widths by weight: name 4, unit 1, sale price 2, stock 1 and
    // purchase price 2, after the 30-pixel number column.
    readonly property real weightUnit: (width - 30 - 8 - 6 * (showPurchasePrice ? 5 : 4)) / (showPurchasePrice ? 10 : 8)
    readonly property alias list: list

    function rowAt(index) {
        return rows.get(index)
    }
    function selectRow(index) {
        if (index < 0 || index >= rowCount)
            return
        controller.itemPicker.quickAddToCartFromTable(rowAt(index).itemId)
    }
    // Keeps the highlighted row in view, as little scrolling as needed.
    function followHighlight() {
        if (!list.visible || rowCount === 0 || list.height <= 0)
            return
        const top = selectedIndex * rowHeight
        let target = -1
        if (top < list.contentY)
            target = top
        else if (top + rowHeight > list.contentY + list.height)
            target = top + rowHeight - list.height
        if (target < 0)
            return
        scroll.stop()
        scroll.from = list.contentY
        scroll.to = target
        scroll.start()
    }

    onSelectedIndexChanged: followHighlight()
    onRowCountChanged: {
        if (rowCount > 0 && selectedIndex >= rowCount)
            selectedIndex = 0
    }

    NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 100; easing.type: Easing.InOutQuad }

    Keys.onPressed: (event) => {
        if (event.isAutoRepeat && event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        if (event.key === Qt.Key_Down) {
            if (root.selectedIndex < root.rowCount - 1)
                root.selectedIndex = root.selectedIndex + 1
        } else if (event.key === Qt.Key_Up) {
            if (root.selectedIndex >= 1)
                root.selectedIndex = root.selectedIndex - 1
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.selectRow(root.selectedIndex)
        }
        // never consumed: the screen's own handler sees every key
        event.accepted = false
    }

    // A new item page puts the highlight back on the first row.
    Connections {
        target: root.controller ? root.controller.catalogue.items : null
        ignoreUnknownSignals: true
        function onModelReset() { root.selectedIndex = 0 }
    }

    component Cell: Text {
        property bool highlighted: false
        property real weight: 1
        width: root.weightUnit * weight
        height: parent ? parent.height : 0
        font.pixelSize: root.width < 520 ? 12 : 13
        font.bold: highlighted
        color: Theme.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tableHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            color: "#EEEEEE"
            Row {
                anchors.fill: parent
                spacing: 6
                Item { width: 30; height: 1 }
                Cell { text: "Nombre"; highlighted: true; weight: 4 }
                Cell { text: "Und"; highlighted: true; weight: 1 }
                Cell { text: "P. Venta"; highlighted: true; weight: 2 }
                Cell { text: "Stock"; highlighted: true; weight: 1 }
                Cell { objectName: "headerPurchase"; visible: root.showPurchasePrice; text: "P. Compra"; highlighted: true; weight: 2 }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "tableEmpty"
                visible: root.rowCount === 0
                anchors.centerIn: parent
                text: "No se encontraron productos"
                color: Theme.textSecondary
                font.pixelSize: 14
            }

            ListView {
                id: list
                objectName: "tableRows"
                visible: root.rowCount > 0
                anchors.fill: parent
                clip: true
                model: root.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                onHeightChanged: root.followHighlight()

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property var model
                    readonly property var item: model
                    readonly property bool highlighted: index === root.selectedIndex
                    objectName: "tableRow_" + index
                    width: list.width
                    height: root.rowHeight
                    color: highlighted ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
                                       : (index % 2 === 1 ? "#F1F5F9" : "white")

                    Rectangle {
                        visible: row.highlighted
                        width: 4
                        height: parent.height
                        color: Theme.primary
                    }
                    TapHandler {
                        onTapped: {
                            root.selectedIndex = row.index
                            root.selectRow(row.index)
                            root.forceActiveFocus()
                        }
                    }
                    Row {
                        anchors.fill: parent
                        spacing: 6
                        Cell {
                            width: 30
                            horizontalAlignment: Text.AlignHCenter
                            text: row.index + 1
                            color: Theme.grey
                            highlighted: row.highlighted
                        }
                        Cell {
                            objectName: "rowName"
                            weight: 4
                            text: row.item && row.item.description ? row.item.description : "Sin nombre"
                            highlighted: row.highlighted
                        }
                        Cell {
                            weight: 1
                            text: row.item ? (row.item.unitTypeDescription || row.item.unitTypeId || "NIU") : ""
                            highlighted: row.highlighted
                        }
                        Cell {
                            objectName: "rowPrice"
                            weight: 2
                            text: "S/ " + (row.item && row.item.price ? row.item.price : 0).toFixed(2)
                            highlighted: row.highlighted
                            color: row.highlighted ? Theme.primary : Theme.text
                        }
                        Cell {
                            objectName: "rowStock"
                            weight: 1
                            text: {
                                const s = row.item && row.item.stock !== undefined && row.item.stock !== null ? Number(row.item.stock) : 0
                                return Number.isInteger(s) ? s.toFixed(1) : String(s)
                            }
                            highlighted: row.highlighted
                        }
                        Cell {
                            visible: root.showPurchasePrice
                            weight: 2
                            text: "S/ " + (row.item && row.item.purchasePrice ? row.item.purchasePrice : 0).toFixed(2)
                            highlighted: row.highlighted
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "tableFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: "#FAFAFA"
            Rectangle { width: parent.width; height: 1; color: Theme.border }
            Row {
                anchors.centerIn: parent
                spacing: 10
                Text {
                    objectName: "tableTotal"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Total " + (root.controller ? root.controller.catalogue.totalItems : 0)
                    font.pixelSize: 13
                    color: Theme.text
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: pageSize.implicitWidth + 12
                    height: 26
                    radius: 4
                    border.color: Theme.border
                    color: "white"
                    Text { id: pageSize; anchors.centerIn: parent; text: "50"; font.pixelSize: 12 }
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "/página"; font.pixelSize: 13; color: Theme.text }
                ToolButton {
                    objectName: "tablePrevious"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    enabled: root.controller ? root.controller.catalogue.currentPage >= 2 : false
                    contentItem: PosIcon { name: "chevron-left"; size: 16; color: parent.enabled ? Theme.text : "#BDBDBD" }
                    onClicked: root.controller.catalogue.changePage(root.controller.catalogue.currentPage - 1)
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(28, pageText.implicitWidth + 12)
                    height: 28
                    radius: 6
                    color: Theme.primary
                    Text {
                        id: pageText
                        objectName: "tablePage"
                        anchors.centerIn: parent
                        text: root.controller ? root.controller.catalogue.currentPage : 1
                        color: "white"
                        font.bold: true
                        font.pixelSize: 13
                    }
                }
                ToolButton {
                    objectName: "tableNext"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    enabled: root.controller ? root.controller.catalogue.currentPage < root.controller.catalogue.totalPages : false
                    contentItem: PosIcon { name: "chevron-right"; size: 16; color: parent.enabled ? Theme.text : "#BDBDBD" }
                    onClicked: root.controller.catalogue.changePage(root.controller.catalogue.currentPage + 1)
                }
            }
        }
    }
}
