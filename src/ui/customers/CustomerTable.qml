pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The customers of one page as a table (tablets and desktops), scrolling
// both ways; a tap on a row opens the form, the red button deletes. The
// page selector floats under it when there are two pages or more.
Item {
    id: root
    objectName: "customerTable"

    required property CustomersController controller
    // The CustomerGrid, for its labels.
    required property var grid
    readonly property bool paged: controller.totalPages >= 2
    // Column widths: Nombre, Nombre Comercial, Documento, Teléfono, Email,
    // Dirección, Acciones. At their narrowest the document number and the
    // telephone are as wide as the widest on the page (measured) and the
    // texts wrap; a wider card shares out the rest, the address staying at
    // most 200 pixels wide. Only when even these do not fit does the table
    // scroll sideways, with its cue.
    function longest(key) {
        let best = ""
        for (const c of controller.customers) {
            const t = c[key] === undefined || c[key] === null ? "" : String(c[key])
            if (t.length > best.length)
                best = t
        }
        return best
    }
    TextMetrics { id: numberMetrics; font.pixelSize: 14; text: root.longest("number") }
    TextMetrics { id: phoneMetrics; font.pixelSize: 14; text: root.longest("telephone") || "-" }
    // Narrow enough that the longest numbers a shop has (an eleven-digit
    // RUC, a twelve-digit telephone) leave every column, the delete button
    // included, in view beside the menu of an 800-wide window.
    readonly property int gap: 8
    readonly property var minimumWidths: [
        124,
        76,
        Math.max(80, Math.ceil(numberMetrics.advanceWidth) + 2),
        Math.max(70, Math.ceil(phoneMetrics.advanceWidth) + 2),
        84,
        76,
        44
    ]
    readonly property var shares: [3, 2, 1, 1, 2, 2, 0]
    readonly property int addressColumn: 5
    readonly property real addressMax: 200
    readonly property real gaps: gap * (minimumWidths.length + 1)
    readonly property real naturalWidth: minimumWidths.reduce((a, b) => a + b, 0) + gaps
    readonly property real spare: Math.max(0, scroller.width - naturalWidth)
    // The address's share, up to its 200 pixels; what it cannot take goes
    // to the other columns.
    readonly property real addressExtra: Math.min(addressMax - minimumWidths[addressColumn], spare * shares[addressColumn] / 11)
    readonly property real otherShare: (spare - addressExtra) / (11 - shares[addressColumn])

    function cell(i) {
        return minimumWidths[i] + (i === addressColumn ? addressExtra : otherShare * shares[i])
    }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.paged ? Responsive.height * 0.08 : 0
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        clip: true

        Flickable {
            id: scroller
            objectName: "customerTableScroller"
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: Math.max(width, root.naturalWidth)
            contentHeight: table.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}

            Column {
                id: table
                width: scroller.contentWidth

                Rectangle {
                    id: titles
                    width: parent.width
                    height: Math.max(48, titleRow.implicitHeight + 12)
                    color: Theme.background
                    Row {
                        id: titleRow
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: root.gap
                        spacing: root.gap
                        Repeater {
                            model: ["Nombre", "Nombre Comercial", "Documento", "Teléfono", "Email", "Dirección", "Acciones"]
                            Label {
                                required property string modelData
                                required property int index
                                width: root.cell(index)
                                verticalAlignment: Text.AlignVCenter
                                wrapMode: Text.WordWrap
                                horizontalAlignment: index === 6 ? Text.AlignRight : Text.AlignLeft
                                text: modelData
                                font.bold: true
                                color: Theme.text
                            }
                        }
                    }
                }
                Repeater {
                    model: root.controller.customers
                    delegate: Rectangle {
                        id: row
                        objectName: "customerRow"
                        required property var modelData
                        width: table.width
                        height: 60
                        color: rowArea.containsMouse ? Qt.rgba(0, 0, 0, 0.03) : Theme.surface
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.controller.toCustomerForm(row.modelData.id)
                        }
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: root.gap
                            spacing: root.gap
                            RowLayout {
                                width: root.cell(0)
                                height: parent.height
                                spacing: 10
                                Rectangle {
                                    width: 30
                                    height: 30
                                    radius: 15
                                    color: Theme.primary
                                    Label {
                                        anchors.centerIn: parent
                                        text: root.grid.initial(row.modelData.name)
                                        color: Theme.surface
                                        font.bold: true
                                    }
                                }
                                Label {
                                    objectName: "customerRowName"
                                    Layout.fillWidth: true
                                    text: row.modelData.name || ""
                                    font.bold: true
                                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    color: Theme.text
                                }
                            }
                            Label {
                                width: root.cell(1)
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: row.modelData.tradeName || ""
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: Theme.text
                            }
                            Column {
                                width: root.cell(2)
                                anchors.verticalCenter: parent.verticalCenter
                                Label {
                                    objectName: "customerRowNumber"
                                    width: parent.width
                                    text: row.modelData.number
                                    font.pixelSize: 14
                                    color: Theme.text
                                }
                                Label {
                                    objectName: "customerRowDocument"
                                    text: root.grid.documentLabel(row.modelData.identityDocumentTypeId)
                                    font.pixelSize: 12
                                    color: Theme.textSecondary
                                }
                            }
                            Label {
                                objectName: "customerRowTelephone"
                                width: root.cell(3)
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: row.modelData.telephone === undefined ? "-" : row.modelData.telephone
                                font.pixelSize: 14
                                color: Theme.text
                            }
                            Label {
                                objectName: "customerRowEmail"
                                width: root.cell(4)
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: row.modelData.email === undefined ? "-" : row.modelData.email
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: Theme.text
                            }
                            Label {
                                objectName: "customerRowAddress"
                                width: root.cell(5)
                                height: parent.height
                                verticalAlignment: Text.AlignVCenter
                                text: row.modelData.address || ""
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.text
                            }
                            Item {
                                width: root.cell(6)
                                height: parent.height
                                ToolButton {
                                    objectName: "customerRowDelete"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.name: "Eliminar"
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Eliminar"
                                    contentItem: Icon { name: "delete"; color: Theme.error; size: 22 }
                                    onClicked: root.controller.deleteCustomer(row.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    SideScrollCue {
        anchors.fill: card
        anchors.margins: 1
        flickable: scroller
        headerHeight: titles.height
        rowsBottom: table.height - scroller.contentY
    }

    FloatingPagination {
        objectName: "customerPagination"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        currentPage: root.controller.currentPage
        totalPages: root.controller.totalPages
        onPageRequested: (page) => root.controller.changePage(page)
    }
}
