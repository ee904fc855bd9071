import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The working region of the payment screen: the document type, the amount
// to pay and the change, quick pay, the payment lines, the issue date and
// direct printing. Everything reads and calls the payment controller.
Item {
    id: root

    required property PaymentController controller

    // "Agregar" took a payment and its dialog has closed: the screen hands
    // the keyboard back to "Pagar".
    signal paymentAdded()

    readonly property bool hasDocumentTypes: controller.documentTypes.length > 0
    readonly property alias addDialog: addDialog
    readonly property alias editDialog: editDialog
    readonly property alias dateSection: dateSection
    // Tapping a chip: the keypad on phones and tablets (the controller opens
    // it), a dialog on desktops.
    // The document types' short names, for the type selector.
    function shortNames(types) {
        const names = []
        for (const t of types)
            names.push(t.shortName)
        return names
    }

    function editLine(line) {
        if (Responsive.isDesktop) {
            editDialog.lineId = line.id
            editDialog.methodDescription = line.description
            editDialog.amountText = Money.amount(line.amount)
            editDialog.open()
        } else {
            root.controller.editLineWithKeypad(line.id)
        }
    }

    // No document type: only the notice.
    ColumnLayout {
        objectName: "noDocumentTypesNotice"
        visible: !root.hasDocumentTypes
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "document"
            size: 72
            lineWidth: 1.4
            color: Theme.grey
        }
        Label {
            Layout.fillWidth: true
            text: "No hay tipos de documento disponibles"
            color: Theme.textSecondary
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }

    ColumnLayout {
        visible: root.hasDocumentTypes
        anchors.fill: parent
        spacing: 0

        DocumentTypeSelector {
            id: typeSelector
            objectName: "documentTypeSelector"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            labels: root.shortNames(root.controller.documentTypes)
            selectedIndex: root.controller.selectedDocumentTypeIndex
            onSelected: (index) => root.controller.selectDocumentType(index)
        }

        ScrollView {
            id: scroll
            objectName: "paymentFormScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                id: sections
                width: scroll.availableWidth - 32
                x: 16
                readonly property real gap: Responsive.isPhone ? 16 : Math.max(14, (Responsive.height * 2 / 100))
                spacing: gap

                Item { Layout.preferredHeight: Responsive.isPhone ? (Responsive.height * 2 / 100) : 4 }

                PaymentAmountsBox {
                    objectName: "amountsBox"
                    Layout.fillWidth: true
                    totalText: root.controller.totalText
                    changeText: root.controller.changeText
                }

                QuickPaySection {
                    objectName: "quickPaySection"
                    Layout.fillWidth: true
                    selectedCode: root.controller.selectedQuickPayCode
                    onCashClicked: root.controller.payWithCash()
                    onYapeClicked: root.controller.payWithYape()
                    onPlinClicked: root.controller.payWithPlin()
                }

                PaymentLinesSection {
                    objectName: "paymentLinesSection"
                    Layout.fillWidth: true
                    lines: root.controller.paymentMethods
                    credit: root.controller.isCredit
                    remainingText: root.controller.remainingText
                    onAddClicked: root.controller.showAddPaymentDialog()
                    onEditClicked: (lineId) => {
                        const line = root.controller.paymentMethods.find(l => l.id === lineId)
                        if (line)
                            root.editLine(line)
                    }
                    onRemoveClicked: (lineId) => root.controller.removePaymentMethod(lineId)
                }

                IssueDateSection {
                    id: dateSection
                    objectName: "issueDateSection"
                    Layout.fillWidth: true
                    dateText: root.controller.selectedDateText
                    rangeText: root.controller.allowedRangeText
                    selectedDate: root.controller.selectedDate
                    firstDate: root.controller.firstAllowedDate
                    lastDate: root.controller.lastAllowedDate
                    onDatePicked: (date) => root.controller.setDate(date)
                }

                DirectPrintBox {
                    objectName: "directPrintBox"
                    Layout.fillWidth: true
                    checked: root.controller.directPrintEnabled
                    lineText: root.controller.printerLineText
                    lineKind: root.controller.printerLineKind
                    onToggled: (value) => root.controller.toggleDirectPrint(value)
                }

                Item { Layout.preferredHeight: 8 }
            }
        }
    }

    AddPaymentDialog {
        id: addDialog
        objectName: "addPaymentDialog"
        methods: root.controller.paymentMethodTypes
        // The dialog closes because "Agregar" was taken (not Escape or
        // "Cancelar").
        property bool taken: false
        onAboutToShow: taken = false
        onSubmitted: (methodIndex, amountText) => {
            // The controller closes the dialog before it answers.
            taken = true
            if (!root.controller.confirmAddPayment(methodIndex, amountText))
                taken = false
        }
        onClosed: {
            // Escape, or "Cancelar".
            if (root.controller && root.controller.addDialogOpen)
                root.controller.cancelAddPayment()
            if (taken) {
                taken = false
                root.paymentAdded()
            }
        }
    }

    // The controller opens the add dialog with its proposal and closes it
    // when it takes the payment.
    Connections {
        target: root.controller
        function onAddDialogChanged() {
            if (root.controller.addDialogOpen) {
                addDialog.methodIndex = root.controller.addDialogMethodIndex
                addDialog.amountText = root.controller.addDialogAmountText
                if (!addDialog.visible)
                    addDialog.open()
            } else if (addDialog.visible) {
                addDialog.close()
            }
        }
    }

    EditAmountDialog {
        id: editDialog
        objectName: "editAmountDialog"
        onSubmitted: (lineId, amountText) => {
            if (root.controller.submitLineAmount(lineId, amountText))
                editDialog.close()
        }
    }
}
