import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The quotation form ("/quotation-form"): the banner (back, title, mode,
// document, save), the header card (customer, dates, delivery, currency,
// shipping, payment term, account, and the additional section), the lines
// with the catalogue dialog, and the totals. It only draws
// QuotationFormController and calls it.
Page {
    id: root
    objectName: "quotationFormView"

    required property QuotationFormController controller

    readonly property bool phone: Responsive.isPhone
    readonly property color teal: Theme.primary
    readonly property alias catalogue: catalogue
    readonly property alias lines: linesSection
    readonly property alias priceDialog: priceDialog
    readonly property alias unitDialog: unitDialog
    readonly property alias addDialog: addDialog
    readonly property alias saveButton: saveButton
    readonly property alias customerField: customerField

    background: Rectangle { color: Theme.background }

    function dateText(value) {
        return value && !isNaN(value.getTime()) ? Qt.formatDate(value, "yyyy-MM-dd") : ""
    }
    // Opens the "+ Información Adicional" section.
    function showAdditional() { additional.visible = true }

    component FieldBox: ColumnLayout {
        id: fieldBox
        property string label
        default property alias field: holder.data
        spacing: 4
        Label {
            visible: fieldBox.label !== ""
            text: fieldBox.label.replace(/ \*/g, "")
                  + (fieldBox.label.indexOf("*") >= 0 ? "<font color='" + Theme.error + "'> *</font>" : "")
            textFormat: Text.StyledText
            font.pixelSize: 12
            font.bold: true
            color: Theme.labelText
        }
        Item {
            id: holder
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }

    component BoxField: TextField {
        id: boxField
        property string keypadTitle: ""
        property bool numeric: false
        width: parent ? parent.width : 200
        height: 40
        font.pixelSize: 13
        maximumLength: 255
        rightPadding: keypadButton.visible ? 40 : 8
        inputMethodHints: numeric ? Qt.ImhDigitsOnly : Qt.ImhNone
        background: Rectangle { radius: 8; color: Theme.surface; border.color: boxField.activeFocus ? root.teal : Theme.fieldBorder }
        QuotationButton {
            id: keypadButton
            objectName: "keypadButton"
            visible: boxField.numeric && root.controller && root.controller.showVirtualKeyboard
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            iconName: "keyboard"
            color: root.teal
            tip: "Teclado numérico"
            focusPolicy: Qt.NoFocus
            onClicked: boxField.openKeypad()
        }
        property int keypadId: 0
        function openKeypad() { keypadId = Dialogs.openKeypad(false, keypadTitle !== "" ? keypadTitle : "Valor", true) }
        Connections {
            target: Dialogs
            enabled: boxField.keypadId !== 0
            function onKeypadFinished(id, accepted, text) {
                if (id !== boxField.keypadId)
                    return
                boxField.keypadId = 0
                if (accepted) {
                    boxField.text = text
                    boxField.textEdited()
                }
            }
        }
    }

    component DateBox: Rectangle {
        id: dateBox
        property var value
        signal picked(var date)
        width: parent ? parent.width : 160
        height: 40
        radius: 8
        border.color: Theme.fieldBorder
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            spacing: 6
            Icon { name: "calendar"; size: 16; color: root.teal }
            Label { text: root.dateText(dateBox.value); font.pixelSize: 13; Layout.fillWidth: true }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { root.forceActiveFocus(); datePicker.openFor(dateBox) }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // --- Banner ------------------------------------------------------
        Rectangle {
            objectName: "banner"
            Layout.fillWidth: true
            implicitHeight: bannerColumn.implicitHeight + 16
            color: Theme.surface
            ColumnLayout {
                id: bannerColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    QuotationButton {
                        objectName: "backButton"
                        iconName: "arrow-left"
                        iconSize: 22
                        color: Theme.primaryDark
                        tip: "Volver"
                        onClicked: root.controller.goBack()
                    }
                    Label { text: "COTIZACIONES"; font.bold: true; color: root.teal; font.pixelSize: 16 }
                    Rectangle { visible: !root.phone; width: 1; height: 24; color: Theme.fieldBorder }
                    // Qt 6.4's Loader keeps the size of a badge it let go (the
                    // window narrowed to a phone's): hidden with it, it takes
                    // no room from the save button.
                    Loader { active: !root.phone; visible: active; sourceComponent: modeBadge }
                    Loader { active: !root.phone && root.documentBadgeShown; visible: active; sourceComponent: documentBadge }
                    Item { Layout.fillWidth: true }
                    QuotationButton {
                        id: saveButton
                        objectName: "saveButton"
                        kind: "filled"
                        iconName: "save"
                        implicitHeight: 44
                        text: root.controller && root.controller.isEditMode ? "Actualizar" : "Generar"
                        onClicked: root.controller.saveQuotation()
                    }
                }
                RowLayout {
                    visible: root.phone
                    Layout.fillWidth: true
                    spacing: 8
                    Loader { active: root.phone; visible: active; sourceComponent: modeBadge }
                    Loader { active: root.phone && root.documentBadgeShown; visible: active; sourceComponent: documentBadge; Layout.fillWidth: true }
                }
            }
        }

        // --- Body ---------------------------------------------------------
        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: bodyColumn.implicitHeight + 32
            MouseArea { anchors.fill: parent; onClicked: root.forceActiveFocus(); z: -1 }

            ColumnLayout {
                id: bodyColumn
                x: 16
                y: 16
                width: body.width - 32
                spacing: 16

                // Header card.
                Rectangle {
                    objectName: "headerCard"
                    Layout.fillWidth: true
                    implicitHeight: headerColumn.implicitHeight + 32
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        id: headerColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 16
                        readonly property real available: width

                        // Main group.
                        Flow {
                            id: mainGroup
                            objectName: "mainGroup"
                            Layout.fillWidth: true
                            spacing: 16
                            readonly property bool wide: headerColumn.available > 1000
                            readonly property real half: (headerColumn.available - 16) / 2
                            function widthFor(wideShare) {
                                if (root.phone)
                                    return headerColumn.available
                                return wide ? headerColumn.available * wideShare - 16 : half
                            }
                            FieldBox {
                                width: root.phone || !mainGroup.wide ? headerColumn.available : headerColumn.available * 0.30 - 16
                                label: "Cliente *"
                                QuotationCustomerField {
                                    id: customerField
                                    width: parent.width
                                    controller: root.controller
                                }
                            }
                            FieldBox {
                                width: mainGroup.widthFor(0.15)
                                label: root.phone ? "Fecha emisión" : "Fecha de emisión"
                                DateBox {
                                    objectName: "issueDate"
                                    value: root.controller ? root.controller.header.issueDate : null
                                    onPicked: (date) => root.controller.header.issueDate = date
                                }
                            }
                            FieldBox {
                                width: mainGroup.widthFor(0.15)
                                label: root.phone ? "Validez" : "Tiempo de Validez"
                                DateBox {
                                    objectName: "validityDate"
                                    value: root.controller ? root.controller.header.validityDate : null
                                    onPicked: (date) => root.controller.header.validityDate = date
                                }
                            }
                            FieldBox {
                                width: mainGroup.widthFor(0.15)
                                label: root.phone ? "Entrega" : "Tiempo de Entrega (días)"
                                BoxField {
                                    objectName: "deliveryDays"
                                    numeric: true
                                    keypadTitle: "Días de entrega"
                                    text: root.controller ? root.controller.header.deliveryDays : ""
                                    onTextEdited: root.controller.header.deliveryDays = text
                                }
                            }
                            FieldBox {
                                width: root.phone ? (headerColumn.available - 16) / 2 : mainGroup.widthFor(0.15)
                                label: "Moneda"
                                GenericDropdown {
                                    objectName: "currency"
                                    width: parent.width
                                    hint: ""
                                    options: root.controller ? root.controller.header.currencyOptions : []
                                    value: root.controller ? root.controller.header.selectedCurrency : null
                                    onChosen: (value) => root.controller.header.selectedCurrency = value
                                }
                            }
                            FieldBox {
                                visible: root.phone
                                width: (headerColumn.available - 16) / 2
                                label: "Término de pago"
                                Loader { width: parent.width; sourceComponent: paymentTerm }
                            }
                        }

                        // Delivery and payment group.
                        Flow {
                            id: deliveryGroup
                            Layout.fillWidth: true
                            spacing: 16
                            readonly property bool wide: !root.phone && headerColumn.available > 800
                            readonly property real half: (headerColumn.available - 16) / 2
                            FieldBox {
                                width: deliveryGroup.wide ? headerColumn.available * 0.5 - 16 : headerColumn.available
                                label: "Dirección de envío"
                                BoxField {
                                    objectName: "shippingAddress"
                                    text: root.controller ? root.controller.header.shippingAddress : ""
                                    onTextEdited: root.controller.header.shippingAddress = text
                                }
                            }
                            FieldBox {
                                width: root.phone ? headerColumn.available : deliveryGroup.wide ? headerColumn.available * 0.2 - 16 : deliveryGroup.half
                                label: "Término de pago"
                                Loader { width: parent.width; sourceComponent: paymentTerm }
                            }
                            FieldBox {
                                width: root.phone ? headerColumn.available : deliveryGroup.wide ? headerColumn.available * 0.2 - 16 : deliveryGroup.half
                                label: "Número de cuenta"
                                BoxField {
                                    objectName: "accountNumber"
                                    numeric: true
                                    keypadTitle: "Número de cuenta"
                                    text: root.controller ? root.controller.header.accountNumber : ""
                                    onTextEdited: root.controller.header.accountNumber = text
                                }
                            }
                        }

                        // Additional information.
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Label {
                                objectName: "additionalToggle"
                                text: "+ Información Adicional (Contacto, Observaciones)"
                                font.bold: true
                                color: Theme.primaryDark
                                MouseArea { anchors.fill: parent; onClicked: additional.visible = !additional.visible }
                            }
                            Flow {
                                id: additional
                                objectName: "additional"
                                visible: false
                                Layout.fillWidth: true
                                spacing: 16
                                readonly property real share: headerColumn.available >= 600 ? headerColumn.available * 0.23 : headerColumn.available
                                FieldBox {
                                    width: additional.share
                                    label: "Contacto"
                                    BoxField { text: root.controller ? root.controller.header.contact : ""; onTextEdited: root.controller.header.contact = text }
                                }
                                FieldBox {
                                    width: additional.share
                                    label: "Teléfono"
                                    BoxField {
                                        objectName: "phone"
                                        numeric: true
                                        keypadTitle: "Teléfono"
                                        text: root.controller ? root.controller.header.phone : ""
                                        onTextEdited: root.controller.header.phone = text
                                    }
                                }
                                FieldBox {
                                    width: additional.share
                                    label: "Observación"
                                    TextArea {
                                        width: parent.width
                                        wrapMode: TextArea.Wrap
                                        font.pixelSize: 13
                                        text: root.controller ? root.controller.header.observation : ""
                                        onTextChanged: if (activeFocus) root.controller.header.observation = text
                                        background: Rectangle { radius: 8; border.color: Theme.fieldBorder }
                                    }
                                }
                                FieldBox {
                                    width: additional.share
                                    label: "Información referencial"
                                    TextArea {
                                        width: parent.width
                                        wrapMode: TextArea.Wrap
                                        font.pixelSize: 13
                                        text: root.controller ? root.controller.header.referentialInfo : ""
                                        onTextChanged: if (activeFocus) root.controller.header.referentialInfo = text
                                        background: Rectangle { radius: 8; border.color: Theme.fieldBorder }
                                    }
                                }
                            }
                        }
                    }
                }

                // Lines.
                QuotationLines {
                    id: linesSection
                    Layout.fillWidth: true
                    controller: root.controller
                    phone: root.phone
                    onAddRequested: catalogue.open()
                }

                // Totals.
                Rectangle {
                    objectName: "totals"
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: root.phone ? bodyColumn.width : 350
                    implicitHeight: totalsColumn.implicitHeight + 24
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        id: totalsColumn
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 6
                        RowLayout {
                            Label { text: "OP. GRAVADA"; color: Theme.labelText; font.pixelSize: 14; font.weight: Font.Medium; Layout.fillWidth: true }
                            Label { objectName: "totalTaxed"; text: Money.text(root.controller ? root.controller.lines.totalTaxed : 0); color: Theme.labelText; font.pixelSize: 14; font.weight: Font.Medium }
                        }
                        RowLayout {
                            Label { text: "IGV"; color: Theme.labelText; font.pixelSize: 14; font.weight: Font.Medium; Layout.fillWidth: true }
                            Label { objectName: "totalIgv"; text: Money.text(root.controller ? root.controller.lines.totalIgv : 0); color: Theme.labelText; font.pixelSize: 14; font.weight: Font.Medium }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                        RowLayout {
                            Label { text: "TOTAL"; font.bold: true; font.pixelSize: 16; color: Theme.text; Layout.fillWidth: true }
                            Label { objectName: "total"; text: Money.text(root.controller ? root.controller.lines.total : 0); font.bold: true; font.pixelSize: 20; color: Theme.text }
                        }
                    }
                }
            }
        }
    }

    readonly property bool documentBadgeShown: root.controller !== null && root.controller.isEditMode && root.controller.hasQuotationNumber

    Component {
        id: modeBadge
        Rectangle {
            id: modeBox
            objectName: "modeBadge"
            readonly property bool edit: root.controller !== null && root.controller.isEditMode
            readonly property color mark: modeBox.edit ? Theme.info : Theme.success
            readonly property color ink: Theme.readableOn(modeBox.mark, Qt.rgba(modeBox.mark.r, modeBox.mark.g, modeBox.mark.b, 0.1))
            implicitWidth: modeRow.implicitWidth + 20
            implicitHeight: 26
            radius: 20
            color: Qt.rgba(modeBox.mark.r, modeBox.mark.g, modeBox.mark.b, 0.1)
            border.color: Qt.rgba(modeBox.mark.r, modeBox.mark.g, modeBox.mark.b, 0.3)
            Row {
                id: modeRow
                anchors.centerIn: parent
                spacing: 4
                Icon { anchors.verticalCenter: parent.verticalCenter; name: modeBox.edit ? "edit" : "add-circle"; color: modeBox.ink; size: 14 }
                Label {
                    id: modeText
                    anchors.verticalCenter: parent.verticalCenter
                    text: modeBox.edit ? (root.phone ? "EDICIÓN" : "MODO EDICIÓN") : (root.phone ? "CREACIÓN" : "MODO CREACIÓN")
                    color: modeBox.ink
                    font.pixelSize: 10
                    font.bold: true
                    font.letterSpacing: 0.5
                }
            }
        }
    }
    Component {
        id: documentBadge
        Rectangle {
            objectName: "documentBadge"
            implicitWidth: docRow.implicitWidth + 20
            implicitHeight: 26
            radius: 20
            color: Theme.skeletonBase
            border.color: Theme.fieldBorder
            Row {
                id: docRow
                anchors.centerIn: parent
                spacing: 4
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "tag"; color: Theme.primaryDark; size: 14 }
                Label {
                    id: docText
                    anchors.verticalCenter: parent.verticalCenter
                    text: (root.phone ? "" : "DOC: ") + root.controller.quotationPrefix + "-" + root.controller.quotationNumber
                    color: Theme.primaryDark
                    font.pixelSize: 10
                    font.bold: true
                    font.letterSpacing: 0.5
                }
            }
        }
    }
    Component {
        id: paymentTerm
        GenericDropdown {
            objectName: "paymentTerm"
            hint: "Séleccionar"
            options: root.controller ? root.controller.header.paymentTermOptions : []
            value: root.controller && root.controller.header.paymentTermShown ? root.controller.header.selectedPaymentTerm : null
            onChosen: (value) => root.controller.header.selectedPaymentTerm = value
        }
    }

    // --- Date picker ------------------------------------------------------------
    CalendarPopup {
        id: datePicker
        objectName: "datePicker"
        property DateBox target: null
        title: "Seleccionar fecha"
        function openFor(box) {
            target = box
            const d = box.value && !isNaN(box.value.getTime()) ? box.value : new Date()
            openOn(d, d)
        }
        onConfirmed: (start) => { if (target) target.picked(start) }
    }

    // --- Catalogue, add dialog, price editor, unit chooser --------------------------
    QuotationCatalogueDialog {
        id: catalogue
        controller: root.controller
        phone: root.phone
    }

    ProductAddDialog {
        id: addDialog
        objectName: "addDialog"
        visible: root.controller ? root.controller.catalogue.addDialogOpen : false
        item: ({ "description": root.controller ? root.controller.catalogue.addDialogDescription : "" })
        initialQuantity: 1
        initialPrice: root.controller ? root.controller.catalogue.addDialogPrice : 0
        useNumericKeyboard: root.controller ? root.controller.showVirtualKeyboard : false
        canEditPrice: root.controller ? root.controller.canModifyPrices : false
        onAdd: (quantity, price) => root.controller.catalogue.confirmAdd(quantity, price)
        onClosed: if (root.controller && root.controller.catalogue.addDialogOpen) root.controller.catalogue.cancelAdd()
    }

    // "Editar Precio", in the style of the app's dialogs: the title, the
    // price field ("Precio Unitario", "S/ " before it) and "Cancelar" /
    // "Guardar". Enter saves, Escape cancels; the dialog stays open while
    // the text is not a price.
    Popup {
        id: priceDialog
        objectName: "priceDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        width: Math.min((parent ? parent.width : 400) * 0.9, 400)
        padding: 24
        background: Rectangle { color: Theme.surface; radius: 16 }
        visible: root.controller ? root.controller.lines.priceEditorOpen && !root.controller.lines.priceEditorUsesKeypad : false
        onVisibleChanged: if (visible) { priceField.text = root.controller.lines.priceEditorText; priceField.forceActiveFocus(); priceField.selectAll() }
        onClosed: if (root.controller && root.controller.lines.priceEditorOpen && !root.controller.lines.priceEditorUsesKeypad) root.controller.lines.cancelPriceEdit()

        FocusReturn { popup: priceDialog }

        function save() { root.controller.lines.applyPriceEdit(priceField.text) }

        contentItem: ColumnLayout {
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Icon { name: "price-change"; color: Theme.primary; size: 24 }
                Label {
                    objectName: "priceTitle"
                    Layout.fillWidth: true
                    text: "Editar Precio"
                    font.pixelSize: 20
                    font.bold: true
                    color: Theme.text
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label { text: "Precio Unitario"; font.pixelSize: 12; font.bold: true; color: Theme.labelText }
                TextField {
                    id: priceField
                    objectName: "priceField"
                    Layout.fillWidth: true
                    implicitHeight: 48
                    leftPadding: 40
                    font.pixelSize: 16
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    selectByMouse: true
                    background: Rectangle {
                        radius: Theme.fieldRadius
                        color: Theme.surface
                        border.width: priceField.activeFocus ? 2 : 1
                        border.color: priceField.activeFocus ? Theme.primary : Theme.fieldBorder
                    }
                    Label {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: "S/"
                        font.pixelSize: 16
                        font.bold: true
                        color: Theme.textSecondary
                    }
                    onAccepted: priceDialog.save()
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                QuotationButton {
                    objectName: "priceCancel"
                    text: "Cancelar"
                    color: Theme.textSecondary
                    focusPolicy: Qt.NoFocus
                    onClicked: root.controller.lines.cancelPriceEdit()
                }
                QuotationButton {
                    objectName: "priceSave"
                    kind: "filled"
                    iconName: "check"
                    text: "Guardar"
                    focusPolicy: Qt.NoFocus
                    onClicked: priceDialog.save()
                }
            }
        }
    }

    // The keypad form of the price editor ("Nuevo Precio:").
    property int priceKeypadId: 0
    Connections {
        target: root.controller.lines
        function onPriceEditorChanged() {
            if (root.controller.lines.priceEditorOpen && root.controller.lines.priceEditorUsesKeypad && root.priceKeypadId === 0)
                root.priceKeypadId = Dialogs.openKeypad(true, "Nuevo Precio", true)
        }
    }
    Connections {
        target: Dialogs
        enabled: root.priceKeypadId !== 0
        function onKeypadFinished(id, accepted, text) {
            if (id !== root.priceKeypadId)
                return
            root.priceKeypadId = 0
            if (!accepted || !root.controller.lines.applyPriceEdit(text))
                root.controller.lines.cancelPriceEdit()
        }
    }

    QuotationUnitChooser {
        id: unitDialog
        controller: root.controller
        phone: root.phone
    }

    // --- Loading overlay ----------------------------------------------------------
    Rectangle {
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: root.controller ? root.controller.isLoading : false
        color: Theme.scrimFaint
        z: 10
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
    }
}
