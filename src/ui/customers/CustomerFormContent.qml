// The customer form's body (Nuevo Cliente / Editar Cliente), drawn over a
// CustomersController's form part. The placer clears or loads the form
// first (controller.clearForm() for a new customer).
//
// Properties:
//   controller      (required) the CustomersController; the sale screen's
//                   cart uses InlineCustomerForm.controller() (tag "pos_inline").
//   isInline        the cart layout: every field in one column, the save
//                   button shows only its icon, and a successful save emits
//                   saved(customer) instead of closing the route.
//   backClosesRoute the back arrow also closes the current route (default:
//                   when not inline).
// Signals:
//   backRequested()     the back arrow was pressed.
//   saved(var customer) inline only: the customer was stored; `customer` is
//                       {"id" (local id), "remoteId" (back-office id, absent
//                       until the back office has it), "name", "number",
//                       "identityDocumentTypeId", ...} (CustomersController::toMap).
// The body has its natural height (implicitHeight): the placer scrolls it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

ColumnLayout {
    id: root

    required property CustomersController controller
    // The controller's form part (CustomerForm): fields, errors, look-up.
    readonly property var form: controller.form
    property bool isInline: false
    property bool backClosesRoute: !isInline

    signal backRequested()
    signal saved(var customer)

    // Stacked fields on phones and inline; pairs side by side otherwise.
    readonly property bool stacked: isInline || Responsive.isPhone
    readonly property bool busy: controller.isLoading

    objectName: "customerFormContent"
    spacing: 12

    function goBack() {
        root.backRequested()
        if (root.backClosesRoute)
            Navigation.back()
    }

    function save() {
        if (root.busy)
            return
        if (root.isInline)
            root.controller.submit(function (customer) { root.saved(customer) })
        else
            root.controller.submit()
    }

    // Header: back arrow, title, save button.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ToolButton {
            objectName: "customerFormBack"
            Accessible.name: "Volver"
            focusPolicy: Qt.TabFocus
            contentItem: Icon { name: "chevron-left"; color: Theme.text; size: 26 }
            onClicked: root.goBack()
        }
        Label {
            objectName: "customerFormTitle"
            Layout.fillWidth: true
            text: root.form.isEditing ? "Editar Cliente" : "Nuevo Cliente"
            font.pixelSize: root.isInline ? 18 : 22
            font.weight: Font.Bold
            color: Theme.text
            elide: Text.ElideRight
        }
        CustomButton {
            id: saveButton
            objectName: "customerFormSave"
            text: root.isInline ? "" : "Guardar"
            Accessible.name: "Guardar"
            implicitWidth: root.isInline ? 52 : 130
            implicitHeight: root.isInline ? 44 : 48
            loading: root.busy
            onClicked: root.save()
            Icon {
                visible: root.isInline && !saveButton.loading
                anchors.centerIn: parent
                name: "check-circle"
                color: Theme.surface
                size: 24
            }
        }
    }

    // Identity document type and number.
    GridLayout {
        Layout.fillWidth: true
        columns: root.stacked ? 1 : 2
        columnSpacing: 12
        rowSpacing: 8

        GenericDropdown {
            objectName: "customerDocumentType"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: "Tipo de Documento"
            options: root.form.identityDocumentTypes
            value: root.form.selectedDocumentTypeId
            errorText: root.form.documentTypeError
            onChosen: (v) => root.form.selectedDocumentTypeId = v
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 0
            CustomInputField {
                id: numberField
                objectName: "customerNumber"
                Layout.fillWidth: true
                fieldWidth: 0
                label: "Número"
                hint: "Ingrese número"
                inputMethodHints: Qt.ImhDigitsOnly
                text: root.form.number.text
                errorText: root.form.number.error
                onEdited: (t) => root.form.number.text = t
                field.onAccepted: root.save()
                field.rightPadding: lookup.visible ? lookup.width + 16 : 12
            }
            // The hint on missing digits (kept one line high).
            Label {
                objectName: "customerDigitsHint"
                visible: root.form.number.error === ""
                text: root.form.remainingDigitsMessage !== "" ? root.form.remainingDigitsMessage : " "
                color: Theme.textSecondary
                font.pixelSize: 12
                Layout.topMargin: -18
            }
        }
    }
    // The RENIEC / SUNAT look-up at the end of the number field.
    Item {
        id: lookup
        objectName: "customerLookup"
        parent: numberField.field
        visible: root.form.lookupServiceName !== ""
        width: lookupRow.implicitWidth + 8
        height: parent ? parent.height : 0
        anchors.right: parent ? parent.right : undefined
        anchors.rightMargin: 6
        Row {
            id: lookupRow
            anchors.centerIn: parent
            spacing: 4
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: root.form.lookupServiceName
                color: Theme.textSecondary
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Icon { name: "search"; color: Theme.primary; size: 20 }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.form.searchDocumentNumber()
        }
    }

    CustomInputField {
        objectName: "customerName"
        Layout.fillWidth: true
        fieldWidth: 0
        label: "Nombre / Razón Social"
        hint: "Ingrese Nombre / Razón Social"
        text: root.form.name.text
        errorText: root.form.name.error
        onEdited: (t) => root.form.name.text = t
        field.onAccepted: root.save()
    }

    // "Opcionales": a panel the user opens or closes.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: optional.implicitHeight
        radius: 10
        color: Theme.surface
        border.color: Theme.border

        ColumnLayout {
            id: optional
            width: parent.width
            spacing: 0

            ItemDelegate {
                id: optionalToggle
                objectName: "customerOptionalToggle"
                Layout.fillWidth: true
                implicitHeight: 48
                focusPolicy: Qt.TabFocus
                onClicked: root.form.isOptionalExpanded = !root.form.isOptionalExpanded
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: "Opcionales"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    Icon {
                        name: root.form.isOptionalExpanded ? "arrow-down" : "chevron-right"
                        color: Theme.primary
                        size: 22
                    }
                }
                background: Rectangle { radius: 10; color: optionalToggle.down ? Theme.background : "transparent" }
            }

            ColumnLayout {
                objectName: "customerOptionalFields"
                visible: root.form.isOptionalExpanded
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.topMargin: 0
                spacing: 4

                CustomInputField {
                    objectName: "customerTradeName"
                    Layout.fillWidth: true
                    fieldWidth: 0
                    label: "Nombre Comercial"
                    hint: "Ingrese Nombre Comercial"
                    text: root.form.tradeName.text
                    onEdited: (t) => root.form.tradeName.text = t
                }
                CustomInputField {
                    objectName: "customerAddress"
                    Layout.fillWidth: true
                    fieldWidth: 0
                    label: "Dirección"
                    hint: "Ingrese Dirección"
                    text: root.form.address.text
                    onEdited: (t) => root.form.address.text = t
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: root.stacked ? 1 : 3
                    columnSpacing: 12
                    rowSpacing: 4
                    CustomInputField {
                        objectName: "customerEmail"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        fieldWidth: 0
                        label: "Correo Electrónico"
                        hint: "Ingrese Correo Electrónico"
                        inputMethodHints: Qt.ImhEmailCharactersOnly
                        text: root.form.email.text
                        onEdited: (t) => root.form.email.text = t
                    }
                    CustomInputField {
                        objectName: "customerTelephone"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        fieldWidth: 0
                        label: "Teléfono"
                        hint: "Ingrese Teléfono"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        useNumericKeyboard: DeviceTactil.isTouch
                        text: root.form.telephone.text
                        onEdited: (t) => root.form.telephone.text = t
                    }
                    GenericDropdown {
                        objectName: "customerPersonType"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        label: "Tipo de Persona"
                        options: root.form.personTypes
                        value: root.form.selectedPersonTypeId
                        errorText: root.form.personTypeError
                        onChosen: (v) => root.form.selectedPersonTypeId = v
                    }
                }
            }
        }
    }
}
