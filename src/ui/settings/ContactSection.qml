import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Información de Contacto y Saludos".
SettingsCard {
    id: root
    objectName: "contactCard"

    required property ConfigurationsController controller

    title: "Información de Contacto y Saludos"
    icon: "email"

    // The stored texts arrive after the first build: the fields take them
    // while the user is not typing in them.
    function refreshFields() {
        if (!phoneField.field.activeFocus && phoneField.text !== controller.contactPhone) {
            phoneField.text = controller.contactPhone
            phoneField.field.cursorPosition = phoneField.text.length
        }
        if (!emailField.field.activeFocus && emailField.text !== controller.contactEmail) {
            emailField.text = controller.contactEmail
            emailField.field.cursorPosition = emailField.text.length
        }
    }
    Component.onCompleted: refreshFields()
    Connections {
        target: root.controller
        function onPreferencesChanged() { root.refreshFields() }
    }

    Label {
        text: "Configure la información de contacto y saludos automáticos"
        font.pixelSize: 14
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    CustomInputField {
        id: phoneField
        objectName: "contactPhoneField"
        label: "Teléfono de Contacto"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        fieldWidth: Responsive.isPhone ? -1 : 360
        Layout.fillWidth: Responsive.isPhone
        onEdited: (text) => root.controller.updateContactPhone(text)
    }
    CustomInputField {
        id: emailField
        objectName: "contactEmailField"
        label: "Correo de Contacto"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        fieldWidth: Responsive.isPhone ? -1 : 360
        Layout.fillWidth: Responsive.isPhone
        onEdited: (text) => root.controller.updateContactEmail(text)
    }
    Label {
        text: "Mostrar Información de Contacto en:"
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        spacing: 16
        Layout.fillWidth: true
        SettingsCheckBox {
            objectName: "contactTicketCheck"
            text: "Ticket"
            Layout.fillWidth: false
            value: root.controller.showContactOnTicket
            onChangedTo: (checked) => root.controller.toggleShowContactOnTicket(checked)
        }
        SettingsCheckBox {
            objectName: "contactPdfCheck"
            text: "PDF"
            Layout.fillWidth: false
            value: root.controller.showContactOnPdf
            onChangedTo: (checked) => root.controller.toggleShowContactOnPdf(checked)
        }
    }
    Label {
        text: "Saludos Automáticos (Fiestas Patrias, Navidad, Año Nuevo)"
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    Label {
        text: "Se mostrará automáticamente en las fechas correspondientes."
        font.pixelSize: 13
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        spacing: 16
        Layout.fillWidth: true
        SettingsCheckBox {
            objectName: "greetingsTicketCheck"
            text: "Mostrar en Ticket"
            Layout.fillWidth: false
            value: root.controller.showGreetingsOnTicket
            onChangedTo: (checked) => root.controller.toggleShowGreetingsOnTicket(checked)
        }
        SettingsCheckBox {
            objectName: "greetingsPdfCheck"
            text: "Mostrar en PDF"
            Layout.fillWidth: false
            value: root.controller.showGreetingsOnPdf
            onChangedTo: (checked) => root.controller.toggleShowGreetingsOnPdf(checked)
        }
    }
}
