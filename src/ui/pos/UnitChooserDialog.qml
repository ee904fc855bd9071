pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The unit and price chooser of tablets and desktops: a table of the
// item's units ("Unidad", "Factor", "P. Compra" when the user may see it,
// "Precio", "Acción"). The current unit's cell has the focus when it opens;
// Enter on a focused cell, a row tap or its button chooses; "Cancelar"
// closes without a choice. A code scanned meanwhile is held for the search
// and shown waiting. It only draws the controller's open request.
Popup {
    id: root
    objectName: "unitChooserDialog"

    required property PosController controller
    readonly property var units: controller ? controller.unitChooser.units : []
    readonly property bool showPurchasePrice: controller ? controller.settings.showPurchasePrice : false
    // Set when a choice or cancel has been handed over, so closing does
    // not cancel a second time.
    property bool answered: false

    function choose(index) {
        if (answered)
            return
        answered = true
        controller.unitChooser.chooseUnit(index)
    }
    function cancel() {
        if (answered)
            return
        answered = true
        controller.unitChooser.cancelUnitChoice()
    }
    // Enter: ends a code typed while the chooser is open (it waits for the
    // chooser to close); otherwise chooses the unit of row `index`.
    function enterPressed(index) {
        if (answered || controller.unitChooser.enterTyped())
            return
        choose(index)
    }
    // Letters and digits are no keys of the chooser: they are held for the
    // search field (a scan of the next product).
    function holdKey(event) {
        const text = event.text
        if (text.length === 0 || text.trim() === ""
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return false
        controller.unitChooser.typeText(text)
        return true
    }
    function focusCurrent() {
        const row = cellRepeater.itemAt(Math.max(0, controller.unitChooser.currentIndex))
        if (row)
            row.unitCell.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(Responsive.width * 0.8 + 48, Responsive.width - 16)
    height: Math.min(layout.implicitHeight, Responsive.height * 0.9)

    onOpened: {
        answered = false
        Qt.callLater(focusCurrent)
    }
    onClosed: cancel()

    FocusReturn { popup: root }

    // Moves the focus to the unit cell `step` rows away from the focused one.
    function focusStep(step) {
        let at = -1
        for (let i = 0; i < cellRepeater.count; ++i)
            if (cellRepeater.itemAt(i).unitCell.activeFocus)
                at = i
        const target = at < 0 ? Math.max(0, controller.unitChooser.currentIndex)
                              : Math.max(0, Math.min(cellRepeater.count - 1, at + step))
        const row = cellRepeater.itemAt(target)
        if (row)
            row.unitCell.forceActiveFocus()
    }

    background: Rectangle { radius: 16; color: Theme.surface }

    component HeadCell: Text {
        font.pixelSize: 13
        font.bold: true
        color: Theme.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    // The keys of the whole chooser: the arrows move between the units,
    // Enter chooses the focused unit (the current one when none has the
    // focus), Escape closes without a choice; letters and digits are held
    // for the search (Backspace takes the last back), and Enter after them
    // ends that code instead of choosing; no key passes behind it.
    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 0
        focus: true
        Keys.onPressed: (event) => {
            event.accepted = true
            const key = event.key
            if (key === Qt.Key_Down || key === Qt.Key_Up) {
                root.focusStep(key === Qt.Key_Down ? 1 : -1)
            } else if (event.isAutoRepeat) {
                return
            } else if (key === Qt.Key_Return || key === Qt.Key_Enter) {
                root.enterPressed(Math.max(0, root.controller.unitChooser.currentIndex))
            } else if (key === Qt.Key_Escape) {
                root.close()
            } else if (key === Qt.Key_Tab || key === Qt.Key_Backtab) {
                root.focusStep(key === Qt.Key_Tab ? 1 : -1)
            } else if (key === Qt.Key_Backspace) {
                root.controller.unitChooser.eraseTyped()
            } else {
                root.holdKey(event)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            Icon { name: "price"; size: 28; color: Theme.primary; Layout.alignment: Qt.AlignTop }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "unitChooserTitle"
                    Layout.fillWidth: true
                    text: root.controller ? root.controller.unitChooser.title : ""
                    font.pixelSize: 18
                    font.bold: true
                    color: Theme.primary
                }
                Text {
                    objectName: "unitChooserItem"
                    Layout.fillWidth: true
                    text: root.controller ? root.controller.unitChooser.itemDescription : ""
                    font.pixelSize: 13
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        Flickable {
            id: tableFlick
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.preferredHeight: table.implicitHeight
            contentHeight: table.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: table
                width: tableFlick.width
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    color: Theme.skeletonBase
                    radius: 6
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        HeadCell { text: "Unidad"; Layout.preferredWidth: 3 }
                        HeadCell { text: "Factor"; Layout.preferredWidth: 2 }
                        HeadCell { objectName: "headPurchase"; visible: root.showPurchasePrice; text: "P. Compra"; Layout.preferredWidth: 2; horizontalAlignment: Text.AlignRight }
                        HeadCell { text: "Precio"; Layout.preferredWidth: 2; horizontalAlignment: Text.AlignRight }
                        HeadCell { text: "Acción"; Layout.preferredWidth: 2 }
                    }
                }

                // The rows in a column of their own: a layout must not lose
                // the items it places (Qt 6.4 places them again at the window's
                // next resize before it learns that they are gone, and
                // crashes). Another product's units make the rows anew.
                Column {
                    id: unitRows
                    Layout.fillWidth: true
                    Repeater {
                        id: cellRepeater
                        model: root.units ? root.units.length : 0
                        delegate: Rectangle {
                            id: unitRow
                            required property int index
                            readonly property var unit: root.units[index]
                            readonly property bool current: unit ? unit.isCurrent === true : false
                            readonly property alias unitCell: unitCell
                            objectName: "unitRow_" + index
                            width: unitRows.width
                            height: 52
                            color: current ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08) : Theme.surface
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                            TapHandler { onTapped: root.choose(unitRow.index) }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                spacing: 8
                                FocusScope {
                                    id: unitCell
                                    objectName: "unitCell_" + unitRow.index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 3
                                    Layout.preferredHeight: 36
                                    activeFocusOnTab: true
                                    Keys.onPressed: (event) => {
                                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                                            root.enterPressed(unitRow.index)
                                            event.accepted = true
                                        }
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: 6
                                        color: "transparent"
                                        border.width: unitCell.activeFocus ? 2 : 0
                                        border.color: Theme.primary
                                    }
                                    Text {
                                        anchors.fill: parent
                                        anchors.leftMargin: 8
                                        verticalAlignment: Text.AlignVCenter
                                        text: unitRow.unit && unitRow.unit.description ? unitRow.unit.description : ""
                                        font.pixelSize: 14
                                        font.bold: unitCell.activeFocus
                                        color: unitCell.activeFocus ? Theme.primary : Theme.text
                                        elide: Text.ElideRight
                                    }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 2
                                    text: unitRow.unit ? unitRow.unit.factorText : ""
                                    font.pixelSize: 14
                                    color: Theme.text
                                }
                                Text {
                                    visible: root.showPurchasePrice
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 2
                                    text: Money.text(unitRow.unit ? unitRow.unit.purchasePrice : 0)
                                    horizontalAlignment: Text.AlignRight
                                    font.pixelSize: 14
                                    color: Theme.textSecondary
                                }
                                Text {
                                    objectName: "unitPrice_" + unitRow.index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 2
                                    text: Money.text(unitRow.unit ? unitRow.unit.price : 0)
                                    horizontalAlignment: Text.AlignRight
                                    font.pixelSize: 14
                                    font.bold: true
                                    color: Theme.primary
                                }
                                Item {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 2
                                    Layout.fillHeight: true
                                    Button {
                                        id: chooseButton
                                        objectName: "unitChoose_" + unitRow.index
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(parent.width, 120)
                                        focusPolicy: Qt.NoFocus
                                        text: unitRow.current ? "Actual" : "Seleccionar"
                                        contentItem: Text {
                                            text: chooseButton.text
                                            color: Theme.surface
                                            font.pixelSize: 13
                                            font.bold: true
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            elide: Text.ElideRight
                                        }
                                        background: Rectangle { implicitHeight: 34; radius: 8; color: Theme.primary }
                                        onClicked: root.choose(unitRow.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            // Codes scanned while the chooser is open: they are looked up once
            // it closes.
            Text {
                objectName: "unitChooserWaiting"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: root.controller ? root.controller.unitChooser.waitingText : ""
                font.pixelSize: 13
                color: Theme.textSecondary
                elide: Text.ElideRight
            }
            Button {
                id: cancelButton
                objectName: "unitChooserCancel"
                Layout.alignment: Qt.AlignRight
                focusPolicy: Qt.NoFocus
                text: "Cancelar"
                contentItem: Text {
                    text: cancelButton.text
                    color: Theme.error
                    font.pixelSize: 15
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { implicitWidth: 110; implicitHeight: 40; radius: 8; color: cancelButton.down ? Theme.errorPale : "transparent" }
                onClicked: root.close()
            }
        }
    }
}
