import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The sign-in form: logo, welcome, the subdomain or shop-server field,
// user, password, the button and "Recordarme". Every value is the
// controller's; the form only shows it and hands edits back.
ColumnLayout {
    id: root

    required property SignInController controller

    // Per cent of the window's width, height and diagonal (read as
    // properties, so bindings follow a resize).
    function wp(p) { return Responsive.width * p / 100 }
    function hp(p) { return Responsive.height * p / 100 }
    function dp(p) { return Math.sqrt(Responsive.width * Responsive.width + Responsive.height * Responsive.height) * p / 100 }
    // The device is a tablet (in either layout).
    property bool tablet: Responsive.isTablet
    // The widest the fields may be.
    property real maxWidth: 400

    readonly property bool clientMode: controller.selectedMode === 1
    readonly property real fieldWidth: width
    readonly property real labelSize: Math.min(16, Math.max(12, root.dp(tablet ? 1.2 : 1.5)))

    spacing: 0

    function focusFirst() {
        customerField.field.forceActiveFocus()
    }

    Item { Layout.preferredHeight: root.hp(root.tablet ? 1 : 3) }

    // The logo.
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: Math.max(48, root.hp(8))
        Layout.preferredWidth: Layout.preferredHeight
        radius: width / 2
        color: Theme.primary
        Label {
            anchors.centerIn: parent
            text: "Z"
            color: Theme.surface
            font.pixelSize: parent.height * 0.55
            font.weight: Font.Black
        }
    }

    Item { Layout.preferredHeight: root.hp(root.tablet ? 1 : 2) }

    Label {
        objectName: "welcomeTitle"
        Layout.alignment: Qt.AlignHCenter
        text: "Bienvenido"
        color: Theme.primary
        font.weight: Font.Black
        font.pixelSize: Math.min(40, Math.max(22, root.dp(root.tablet ? 3 : 2.5)))
    }

    Item { Layout.preferredHeight: root.hp(root.tablet ? 0.5 : 1) }

    Label {
        visible: !root.tablet
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Inicia sesión para ingresar al sistema."
        color: Theme.textDark
        font.pixelSize: Math.min(17, Math.max(13, root.dp(1.5)))
    }

    Item { Layout.preferredHeight: root.hp(root.tablet ? 1 : 3) }

    // The subdomain (modes 0 and 2) or the shop server (mode 1).
    CustomInputField {
        id: customerField
        objectName: "customerField"
        Layout.fillWidth: true
        fieldWidth: 0
        label: root.clientMode ? "Servidor local" : "Subdominio"
        hint: root.clientMode ? "Ingrese su servidor local" : "Ingrese su subdominio"
        prefixIcon: "blank"
        labelFontSize: root.labelSize
        color: Theme.textDark
        text: root.controller.customer.text
        errorText: root.controller.customer.error
        onEdited: (text) => root.controller.customer.text = text
        field.onAccepted: userField.field.forceActiveFocus()
        field.KeyNavigation.tab: userField.field

        Icon {
            parent: customerField.field
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.clientMode ? "server" : "building"
            size: 20
            color: Theme.primary
        }
        Binding { target: customerField.field; property: "rightPadding"; value: root.clientMode ? 84 : 12 }
        Row {
            parent: customerField.field
            visible: root.clientMode
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            ToolButton {
                id: searchButton
                background: Rectangle { radius: 8; color: searchButton.down ? Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.13) : "transparent" }
                objectName: "serverSearchButton"
                width: 38; height: 38
                focusPolicy: Qt.NoFocus
                contentItem: Item { Icon { anchors.centerIn: parent; name: "search"; size: 20; color: Theme.primary } }
                onClicked: root.controller.server.showServerSelectionModal()
                Accessible.name: "Buscar servidores"
            }
            ToolButton {
                id: qrButton
                background: Rectangle { radius: 8; color: qrButton.down ? Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.13) : "transparent" }
                objectName: "serverQrButton"
                width: 38; height: 38
                focusPolicy: Qt.NoFocus
                contentItem: Item { Icon { anchors.centerIn: parent; name: "qr"; size: 20; color: Theme.primary } }
                onClicked: root.controller.server.startQrScan()
                Accessible.name: "Escanear QR del servidor"
            }
        }
    }

    // The chosen server, in client mode.
    RowLayout {
        objectName: "serverLine"
        visible: root.clientMode && root.controller.server.serverUrl !== ""
        Layout.fillWidth: true
        spacing: 6
        Icon { name: "check-circle"; size: 16; color: Theme.success }
        Label {
            objectName: "serverLineText"
            Layout.fillWidth: true
            text: "Servidor: " + root.controller.server.serverUrl
            color: Theme.successText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
        }
        BusyIndicator {
            visible: root.controller.server.isDiscovering
            running: visible
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
    }
    Label {
        visible: root.clientMode && root.controller.server.serverUrl === "" && root.controller.server.isDiscovering
        Layout.alignment: Qt.AlignHCenter
        text: "Buscando servidores..."
        color: Theme.textSecondary
        font.pixelSize: 13
    }

    Item { Layout.preferredHeight: root.hp(1) }

    CustomInputField {
        id: userField
        objectName: "usernameField"
        Layout.fillWidth: true
        fieldWidth: 0
        label: "Usuario"
        hint: "Ingrese su usuario"
        prefixIcon: "blank"
        labelFontSize: root.labelSize
        color: Theme.textDark
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.controller.username.text
        errorText: root.controller.username.error
        onEdited: (text) => root.controller.username.text = text
        field.onAccepted: passwordField.field.forceActiveFocus()
        field.KeyNavigation.tab: passwordField.field
        field.KeyNavigation.backtab: customerField.field
        Icon {
            parent: userField.field
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "person"
            size: 20
            color: Theme.primary
        }
    }

    Item { Layout.preferredHeight: root.hp(1) }

    CustomInputField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        fieldWidth: 0
        label: "Contraseña"
        hint: "Ingrese su contraseña"
        prefixIcon: "blank"
        labelFontSize: root.labelSize
        color: Theme.textDark
        obscureText: root.controller.passwordHidden
        text: root.controller.password.text
        errorText: root.controller.password.error
        onEdited: (text) => root.controller.password.text = text
        field.onAccepted: root.controller.submit()
        field.KeyNavigation.backtab: userField.field
        Icon {
            parent: passwordField.field
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "lock"
            size: 20
            color: Theme.primary
        }
        Binding { target: passwordField.field; property: "rightPadding"; value: 46 }
        ToolButton {
            id: eyeButton
            background: Rectangle { radius: 8; color: eyeButton.down ? Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.13) : "transparent" }
            objectName: "passwordEyeButton"
            parent: passwordField.field
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 38; height: 38
            focusPolicy: Qt.NoFocus
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: root.controller.passwordHidden ? "eye-off" : "eye"
                    size: 20
                    color: Theme.textSecondary
                }
            }
            onClicked: root.controller.togglePasswordVisibility()
            Accessible.name: "Mostrar contraseña"
        }
    }

    Item { Layout.preferredHeight: root.hp(1) }

    CustomButton {
        id: signInButton
        objectName: "signInButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.min(root.fieldWidth, root.wp(root.tablet ? 30 : 60))
        Layout.preferredHeight: Math.max(44, Math.min(64, root.hp(Responsive.isPhone ? 5.5 : (Responsive.isDesktop ? 11 : 10))))
        text: "Iniciar sesión"
        labelSize: Math.min(20, Math.max(15, root.dp(1.8)))
        loading: root.controller.loading
        onClicked: root.controller.submit()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 2
        CheckBox {
            id: rememberBox
            objectName: "rememberCheck"
            checked: root.controller.rememberMe === true
            onToggled: root.controller.rememberMe = checked
            palette.highlight: Theme.primary
            palette.base: Theme.surface
        }
        Label {
            objectName: "rememberLabel"
            text: "Recordarme"
            color: Theme.textDark
            font.pixelSize: 14
            TapHandler { onTapped: root.controller.rememberMe = !root.controller.rememberMe }
        }
        Item { Layout.fillWidth: true }
    }

    Item { Layout.preferredHeight: root.hp(1) }
}
