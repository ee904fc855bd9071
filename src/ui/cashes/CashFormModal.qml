// The cash-opening form (Aperturar Caja / Editar Caja), drawn over the
// CashesController's form state. The placer prepares the form first
// (controller.form.prepareForm() for a new session; the sale screen's check does
// it through initializeFormSafely).
//
// Properties:
//   controller          (required) the CashesController.
//   isOverlay           the form sits inside the sale screen (the open-cash
//                       gate): saving and cancelling never ask to close it;
//                       the placer reacts to saved/cancelled.
//   showOfflineWarning  show the offline notice whatever the controller says
//                       (the sale screen passes its own offline flag).
// Signals:
//   saved(int result)   a save gave 1 (session opened or edited) or 2 (an
//                       already open session of the user was loaded instead).
//   cancelled()         "Cancelar" or the close icon; the form was reset.
//   closeRequested()    not an overlay: the dialog holding the form should
//                       close (after a save above 0, or a cancel).
// Size: up to 90 % of the window's width and 60 % of its height on phones,
// 50 % and 90 % otherwise; the fields scroll inside.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

Rectangle {
    id: root

    required property CashesController controller
    property bool isOverlay: false
    property bool showOfflineWarning: false

    signal saved(int result)
    signal cancelled()
    signal closeRequested()

    // A save started by this form waits for its answer.
    property bool savePending: false
    readonly property bool phone: Responsive.isPhone
    readonly property bool editing: controller.form.isEditing
    readonly property bool offline: controller.form.showOfflineWarning || showOfflineWarning
    // The window's size (read from the window itself while the device
    // classes have not been given it; never from the holder, whose size
    // follows this form's).
    readonly property real screenWidth: Responsive.width > 0 ? Responsive.width : (Window.width > 0 ? Window.width : 800)
    readonly property real screenHeight: Responsive.height > 0 ? Responsive.height : (Window.height > 0 ? Window.height : 800)

    objectName: "cashFormModal"
    implicitWidth: Math.max(300, screenWidth * (phone ? 0.9 : 0.5))
    implicitHeight: Math.min(screenHeight * (phone ? 0.6 : 0.9),
                             header.implicitHeight + scroller.contentHeight + buttons.implicitHeight + 64)
    width: implicitWidth
    height: implicitHeight
    radius: 16
    color: Theme.surface

    function cancel() {
        root.controller.form.resetController()
        if (!root.isOverlay)
            root.closeRequested()
        root.cancelled()
    }

    function save() {
        if (root.controller.isBusy)
            return
        root.savePending = true
        root.controller.form.submitCashForm()
    }

    Connections {
        target: root.controller.form
        function onCashFormSaveFinished(result) {
            if (!root.savePending)
                return
            root.savePending = false
            if (result > 0) {
                if (!root.isOverlay)
                    root.closeRequested()
                root.saved(result)
            }
        }
    }

    Keys.onEscapePressed: root.cancel()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        // Header: the title and the close icon.
        RowLayout {
            id: header
            Layout.fillWidth: true
            Label {
                objectName: "cashFormTitle"
                Layout.fillWidth: true
                text: root.editing ? "Editar Caja" : "Aperturar Caja"
                font.pixelSize: 20
                font.weight: Font.Bold
                color: Theme.text
                wrapMode: Text.WordWrap
            }
            ToolButton {
                objectName: "cashFormClose"
                focusPolicy: Qt.TabFocus
                Accessible.name: "Cerrar"
                contentItem: Icon { name: "close"; color: Theme.textSecondary; size: 22 }
                onClicked: root.cancel()
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A form taller than the dialog keeps its scroll bar in view.
            ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            // And while fields lie below the fold: a fade over the cut and a
            // "Más campos abajo" arrow that scrolls to them.
            Item {
                objectName: "cashFormMoreBelow"
                parent: scroller
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 48
                visible: scroller.contentHeight - scroller.contentY - scroller.height > 4
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                        GradientStop { position: 0.6; color: Qt.rgba(1, 1, 1, 0.95) }
                    }
                }
                AbstractButton {
                    objectName: "cashFormMoreButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Más campos abajo"
                    onClicked: scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
                    contentItem: Row {
                        spacing: 4
                        Icon { name: "arrow-down"; color: Theme.primary; size: 18; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: "Más campos abajo"; color: Theme.primary; font.pixelSize: 13; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }

            ColumnLayout {
                id: body
                width: scroller.width
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    text: "Para usar el sistema POS, debes aperturar una caja"
                    color: Theme.textSecondary
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }

                // The offline notice.
                Rectangle {
                    objectName: "cashOfflineWarning"
                    visible: root.offline
                    Layout.fillWidth: true
                    implicitHeight: offlineRow.implicitHeight + 20
                    radius: 10
                    color: Theme.orangeTint
                    border.color: Theme.warning
                    RowLayout {
                        id: offlineRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10
                        Icon { name: "warning"; color: Theme.warning; size: 22; Layout.alignment: Qt.AlignTop }
                        Label {
                            Layout.fillWidth: true
                            text: "Sin conexión a internet. Es posible que ya tengas una caja aperturada en el servidor. Verifica antes de aperturar una nueva para evitar duplicados."
                            color: Theme.warningDark
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                // The user: a picker for an administrator opening a session,
                // else a fixed field.
                GenericDropdown {
                    id: userPicker
                    objectName: "cashUserPicker"
                    visible: root.controller.form.canChooseUser
                    Layout.fillWidth: true
                    label: "Usuario *"
                    hint: "Seleccione un usuario"
                    options: Array.from(root.controller.staff.userNames, n => ({ id: n, description: n }))
                    value: root.controller.form.user.text !== "" ? root.controller.form.user.text : undefined
                    errorText: root.controller.form.user.error
                    onChosen: (v) => root.controller.form.chooseUser(v)
                }
                ColumnLayout {
                    objectName: "cashUserFixed"
                    visible: !root.controller.form.canChooseUser
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        text: "Usuario"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 44
                        radius: 10
                        color: Theme.skeletonBase
                        border.color: Theme.border
                        Label {
                            objectName: "cashUserText"
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            verticalAlignment: Text.AlignVCenter
                            text: root.controller.form.user.text !== "" ? root.controller.form.user.text : "Usuario"
                            color: root.controller.form.user.text !== "" ? Theme.textSecondary : Theme.grey
                            font.pixelSize: 15
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        text: "El usuario no puede ser modificado"
                        color: Theme.textSecondary
                        font.pixelSize: 12
                    }
                }

                Grid {
                    id: pair
                    // Two equal halves beside each other, or one column on phones.
                    readonly property real cellWidth: root.phone ? body.width : (body.width - columnSpacing) / 2
                    Layout.fillWidth: true
                    columns: root.phone ? 1 : 2
                    columnSpacing: 12
                    rowSpacing: 12

                    // The opening balance: read-only, the keypad writes it.
                    ColumnLayout {
                        width: pair.cellWidth
                        spacing: 4
                        Label {
                            text: "Saldo Inicial"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.primary
                        }
                        Rectangle {
                            id: balanceBox
                            objectName: "cashBalanceField"
                            Layout.fillWidth: true
                            implicitHeight: Math.max(40, referenceField.field.implicitHeight)
                            radius: 10
                            color: Theme.surface
                            border.color: activeFocus ? Theme.primary : Theme.grey
                            border.width: activeFocus ? 2 : 1
                            activeFocusOnTab: true
                            Keys.onReturnPressed: root.controller.form.editBeginningBalance()
                            Keys.onEnterPressed: root.controller.form.editBeginningBalance()
                            Keys.onSpacePressed: root.controller.form.editBeginningBalance()
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 10
                                spacing: 4
                                Label { text: "S/ "; color: Theme.text; font.pixelSize: 15 }
                                Label {
                                    objectName: "cashBalanceText"
                                    Layout.fillWidth: true
                                    text: root.controller.form.beginningBalance.text !== "" ? root.controller.form.beginningBalance.text : "0.00"
                                    color: root.controller.form.beginningBalance.text !== "" ? Theme.text : Theme.grey
                                    font.pixelSize: 15
                                    elide: Text.ElideRight
                                }
                                Icon { name: "keyboard"; color: Theme.primary; size: 22 }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    balanceBox.forceActiveFocus()
                                    root.controller.form.editBeginningBalance()
                                }
                            }
                        }
                    }

                    CustomInputField {
                        id: referenceField
                        objectName: "cashReferenceField"
                        width: pair.cellWidth
                        fieldWidth: 0
                        label: "Número de Referencia"
                        // The field never grows past its half of the row.
                        Component.onCompleted: field.Layout.maximumWidth = Qt.binding(() => referenceField.width)
                        hint: "Ingrese el # de referencia"
                        text: root.controller.form.referenceNumber.text
                        onEdited: (t) => root.controller.form.referenceNumber.text = t
                        field.onAccepted: root.save()
                    }
                }
            }
        }

        // "Cancelar" and the save button.
        RowLayout {
            id: buttons
            Layout.fillWidth: true
            spacing: 12
            Button {
                id: cancelButton
                objectName: "cashFormCancel"
                Layout.fillWidth: true
                implicitHeight: 50
                text: "Cancelar"
                font.pixelSize: 16
                font.weight: Font.Bold
                background: Rectangle {
                    radius: 12
                    color: cancelButton.down ? Theme.errorPale : Theme.surface
                    border.color: Theme.error
                    border.width: cancelButton.activeFocus ? 2 : 1
                }
                contentItem: Text {
                    text: cancelButton.text
                    font: cancelButton.font
                    color: Theme.error
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.cancel()
            }
            CustomButton {
                objectName: "cashFormSave"
                Layout.fillWidth: true
                text: root.editing ? "Actualizar" : "Aperturar"
                loading: root.controller.isBusy
                onClicked: root.save()
            }
        }
    }

    // While a load or save runs, a veil with a spinner covers the form.
    Rectangle {
        objectName: "cashFormBusyVeil"
        anchors.fill: parent
        radius: root.radius
        color: Qt.rgba(1, 1, 1, 0.6)
        visible: root.controller.isBusy
        MouseArea { anchors.fill: parent }
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
    }
}
