import QtQuick
import QtQuick.Controls
import Pos.Ui

// The phone's cart: a bottom sheet with rounded top corners that opens at
// 70 % of the window's height; dragging its top band moves it between 40 %
// and 95 %. It holds the phone cart panel, and closes when the panel has
// sent the cart to payment. It takes the keyboard while open (Escape closes
// it, no key reaches the screen behind), but what is typed is not lost: it
// goes to the search field, and Enter after it enters it as Enter in the
// field does, so a scanned code adds its product to the cart on show.
Popup {
    id: root
    objectName: "phoneCartSheet"

    required property PosController controller
    // The sale screen's search field, which takes what is typed here.
    property PosSearchField searchField: null
    // Text was typed here since the sheet opened or since the last Enter:
    // the first key replaces the field's text, the next ones add to it.
    property bool typing: false

    // A printable key typed into the sheet: into the search field, as if
    // typed there (the field's search runs behind the sheet).
    function typeIntoSearch(text) {
        const field = searchField
        let before = ""
        let after = ""
        if (typing && field.selectedText !== "") {
            before = field.text.slice(0, field.selectionStart)
            after = field.text.slice(field.selectionEnd)
        } else if (typing) {
            before = field.text
        }
        typing = true
        field.text = before + text + after
        field.cursorPosition = before.length + text.length
        field.edited(field.text)
    }
    function eraseTyped() {
        const field = searchField
        if (!typing || field.text === "")
            return
        field.text = field.text.slice(0, -1)
        field.edited(field.text)
    }
    // Enter after text typed here: the same entry as Enter in the search
    // field (a product's barcode or internal code adds that product), but
    // never the table's highlighted row, which the sheet hides.
    function enterTyped() {
        typing = false
        if (searchField.text.trim() !== "")
            controller.catalogue.searchEntered(searchField.text, -1)
    }
    readonly property real windowHeight: parent ? parent.height : Responsive.height
    property real fraction: 0.7

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    x: 0
    width: parent ? parent.width : Responsive.width
    height: windowHeight * fraction
    y: windowHeight - height
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: {
        fraction = 0.7
        typing = false
    }
    // The sheet is the phone's: once the window takes a wider layout, whose
    // cart panel beside the items shows the same cart, it closes.
    readonly property bool phoneLayout: Responsive.isPhone
    onPhoneLayoutChanged: if (!phoneLayout) close()

    background: Rectangle {
        color: Theme.surface
        radius: 18
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 18; color: Theme.surface }
    }

    // Dragging the sheet's top band (the panel's carts strip and its grip
    // bar) resizes it. The band lies under the panel: a tap on a chip or a
    // button of the strip goes to that control, and the drag handler, which
    // still sees the press, takes the point over once it moves. The band is
    // a MouseArea that takes every other press on it. (In Qt 6.4 a press a
    // drag handler sees counts as handled without being taken: the items
    // below it, the sheet's modal overlay among them, no longer get it,
    // while the handlers of the screen behind the sheet still do, so a tap
    // would reach the products table's rows.)
    MouseArea {
        id: handle
        objectName: "cartSheetHandle"
        width: parent.width
        height: 84
        DragHandler {
            target: null
            xAxis.enabled: false
            property real startFraction: 0.7
            onActiveChanged: if (active) startFraction = root.fraction
            onTranslationChanged: root.fraction = Math.max(0.4, Math.min(0.95, startFraction - translation.y / root.windowHeight))
        }
    }

    // Letters and digits are no keys of the sheet: they go to the search
    // field (a scan), Backspace takes the last one back, and Enter after
    // them enters them. Keys the panel's own controls take stay there.
    Loader {
        anchors.fill: parent
        anchors.topMargin: 6
        focus: true
        active: root.opened || root.visible
        Keys.onPressed: (event) => {
            const key = event.key
            const text = event.text
            if (!root.searchField || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
                return
            const enter = (key === Qt.Key_Return || key === Qt.Key_Enter) && root.typing
            const printable = /^[^\x00-\x1f\x7f]+$/.test(text) && (root.typing || text.trim() !== "")
            if (!enter && !printable && key !== Qt.Key_Backspace)
                return
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (enter)
                root.enterTyped()
            else if (key === Qt.Key_Backspace)
                root.eraseTyped()
            else
                root.typeIntoSearch(text)
        }
        sourceComponent: PhoneCartPanel {
            controller: root.controller
            onPayRequested: root.close()
        }
    }
}
