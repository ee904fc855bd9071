import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// Shared form pieces: fields, search box, dropdowns and buttons.
GalleryPage {
    id: page
    ready: true

    Flickable {
        anchors.fill: parent
        contentHeight: grid.implicitHeight + 48
        clip: true

        GridLayout {
            id: grid
            x: 24
            // On a phone the one column fits the picture whole.
            y: Responsive.isPhone ? 12 : 24
            width: parent.width - 48
            columns: Responsive.isPhone ? 1 : 2
            columnSpacing: 32
            rowSpacing: Responsive.isPhone ? 4 : 12

            CustomInputField {
                label: "Usuario"
                hint: "correo@empresa.pe"
                fieldWidth: -1
                Layout.fillWidth: true
            }
            CustomInputField {
                label: "Contraseña"
                text: "secreto"
                obscureText: true
                errorText: "La contraseña es obligatoria"
                fieldWidth: -1
                Layout.fillWidth: true
            }
            CustomInputField {
                label: "Precio"
                text: "12.50"
                useNumericKeyboard: true
                fieldWidth: -1
                Layout.fillWidth: true
            }
            CustomInputField {
                label: "Número de Cotización"
                hint: "Ej: 001"
                prefixIcon: "search"
                fieldWidth: -1
                Layout.fillWidth: true
            }
            GenericSearchField {
                hint: "Buscar por nombre o código"
                Layout.fillWidth: true
            }
            GenericSearchField {
                hint: "Buscar"
                text: "Café ñandú"
                Layout.fillWidth: true
            }
            GenericDropdown {
                label: "Establecimiento"
                options: [ { id: 1, description: "Oficina principal" } ]
                Layout.fillWidth: true
            }
            CustomDropdownField {
                label: "Tipo de comprobante"
                options: ["BOLETA", "FACTURA", "NOTA DE VENTA"]
                selected: "NOTA DE VENTA"
                Layout.fillWidth: true
            }
            CustomButton {
                text: "Iniciar sesión"
                Layout.fillWidth: true
            }
            CustomButton {
                text: "Iniciar sesión"
                loading: true
                Layout.fillWidth: true
            }
            ElevatedButtonWidget {
                Layout.alignment: Qt.AlignLeft
            }
        }
    }
}
