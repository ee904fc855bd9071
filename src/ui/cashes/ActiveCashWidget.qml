pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The summary card of a cashier's own session: the money it should hold,
// its sales by payment method and the actions of its state. `cash` is an
// entry of the controller's rows (its summaryCash); the amounts come from
// the controller's summaryAmounts.
ColumnLayout {
    id: root

    required property CashesController controller
    required property var cash

    readonly property bool open: cash.state === true
    readonly property var amounts: controller.summaryAmounts
    readonly property bool phone: Responsive.isPhone
    readonly property color red: Theme.error

    objectName: "activeCashWidget"
    spacing: 12

    Label {
        objectName: "summaryTitle"
        text: root.open ? "Apertura y cierre" : "Resumen de caja cerrada"
        font.pixelSize: 20
        font.bold: true
        color: Theme.text
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 32
        radius: 16
        color: Theme.surface
        border.color: Theme.border

        GridLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 16
            columns: root.phone ? 1 : 3
            columnSpacing: 20
            rowSpacing: 20

            // The main column: 6 shares of the width on wide screens.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 6
                Layout.alignment: Qt.AlignTop
                spacing: 8

                Label {
                    objectName: "summaryReference"
                    Layout.fillWidth: true
                    text: root.cash.referenceNumber ? root.cash.referenceNumber : "Caja"
                    font.pixelSize: 18
                    font.bold: true
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Label {
                    text: "TOTAL EN CAJA (INICIAL + VENTAS)"
                    font.pixelSize: 12
                    font.letterSpacing: 0.5
                    color: Theme.textSecondary
                }
                Label {
                    objectName: "summaryTotal"
                    text: root.amounts.totalText
                    font.pixelSize: 34
                    font.bold: true
                    color: Theme.primary
                }
                Rectangle {
                    implicitWidth: salesPill.implicitWidth + 20
                    implicitHeight: salesPill.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.15)
                    Label {
                        id: salesPill
                        objectName: "summarySalesPill"
                        anchors.centerIn: parent
                        text: "Ventas del turno: " + root.amounts.salesText
                        color: Theme.successText
                        font.bold: true
                    }
                }
                RowLayout {
                    spacing: 8
                    Icon { name: "dot"; size: 12; color: Theme.success }
                    Label { objectName: "summaryOpeningBalance"; text: "Apertura: " + root.amounts.openingText; color: Theme.text }
                }
                RowLayout {
                    spacing: 8
                    Icon { name: "calendar"; size: 16; color: Theme.textSecondary }
                    Label { objectName: "summaryOpeningDate"; text: "Apertura: " + root.cash.openingDateTimeText; color: Theme.text }
                }
                RowLayout {
                    visible: !root.open && !!root.cash.closingDateTimeText
                    spacing: 8
                    Icon { name: "clock"; size: 16; color: root.red }
                    Label { objectName: "summaryClosingDate"; text: "Cierre: " + root.cash.closingDateTimeText; color: Theme.text }
                }
                RowLayout {
                    spacing: 8
                    Icon { name: "person"; size: 16; color: Theme.textSecondary }
                    Label {
                        objectName: "summaryUser"
                        Layout.fillWidth: true
                        text: "Usuario: " + (root.cash.user ? root.cash.user : "N/A")
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                }

                // The actions of the session's state.
                RowLayout {
                    visible: root.open
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 8
                    CustomButton {
                        objectName: "generateReportButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Generar reporte"
                        onClicked: root.controller.reports.showReportOptions(root.cash.id)
                    }
                    CustomButton {
                        objectName: "closeCashButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Cerrar caja"
                        color: root.red
                        onClicked: root.controller.closing.requestCloseCash(root.cash.id)
                    }
                }
                CustomButton {
                    objectName: "editCashButton"
                    visible: root.open
                    Layout.fillWidth: true
                    text: "Editar caja"
                    color: Theme.primaryDark
                    onClicked: root.controller.form.openCashForm(root.cash.id)
                }
                OpenCashButton {
                    objectName: "openCashButton"
                    visible: !root.open
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    controller: root.controller
                }
                CustomButton {
                    objectName: "closingReportButton"
                    visible: !root.open
                    Layout.fillWidth: true
                    text: "Ver Reporte de Cierre"
                    color: Theme.primaryDark
                    onClicked: root.controller.reports.showReportOptions(root.cash.id)
                }
            }

            // A thin line between the two parts on wide screens.
            Rectangle {
                visible: !root.phone
                Layout.preferredWidth: 1
                Layout.preferredHeight: 300
                Layout.alignment: Qt.AlignVCenter
                color: Theme.border
            }

            // The sales summary box: 4 shares of the width on wide screens.
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredWidth: 4
                Layout.alignment: Qt.AlignTop
                implicitHeight: methods.implicitHeight + 24
                radius: 12
                color: Theme.background

                ColumnLayout {
                    id: methods
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 0

                    // The header: the title wraps (or the amount drops
                    // below it) rather than run into the amount.
                    GridLayout {
                        id: summaryHeader
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        readonly property bool stacked: summaryTitle.implicitWidth + summarySales.implicitWidth + columnSpacing > methods.width
                        columns: stacked ? 1 : 2
                        columnSpacing: 12
                        rowSpacing: 2
                        Label {
                            id: summaryTitle
                            objectName: "summaryTitleLabel"
                            Layout.fillWidth: true
                            text: "Resumen de Ventas"
                            font.bold: true
                            font.pixelSize: 16
                            color: Theme.text
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            id: summarySales
                            objectName: "summarySales"
                            Layout.alignment: summaryHeader.stacked ? Qt.AlignLeft : Qt.AlignRight
                            text: root.amounts.salesText
                            font.bold: true
                            font.pixelSize: 16
                            color: Theme.primary
                        }
                    }
                    Repeater {
                        model: [
                            { label: "Efectivo", icon: "money", key: "cashText", tint: Theme.successText },
                            { label: "Yape", icon: "phone", key: "yapeText", tint: Theme.yape },
                            { label: "Plin", icon: "mobile", key: "plinText", tint: Theme.plin }
                        ]
                        delegate: ColumnLayout {
                            id: method
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 10
                                Layout.bottomMargin: 10
                                spacing: 10
                                Rectangle {
                                    implicitWidth: 34
                                    implicitHeight: 34
                                    radius: 8
                                    color: Qt.rgba(0, 0, 0, 0.05)
                                    Icon { anchors.centerIn: parent; name: method.modelData.icon; size: 20; color: method.modelData.tint }
                                }
                                Label { text: method.modelData.label; color: Theme.text; Layout.fillWidth: true; elide: Text.ElideRight }
                                Label {
                                    Layout.minimumWidth: implicitWidth
                                    objectName: "summaryMethod" + method.modelData.label
                                    text: root.amounts[method.modelData.key]
                                    font.bold: true
                                    color: Theme.text
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
