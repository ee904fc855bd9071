import QtQuick
import QtQuick.Controls
import Pos.Ui

// The sale screen's compact number box. It shows its value with thousands
// grouping while it is not being edited; the raw value (digits, an optional
// "." and decimals, never a grouping mark) belongs to the caller.
//
// The caller gives:
//   value        the raw value text (its "value controller"): the caller
//                stores every text that `edited` reports into it; a change
//                of it shows at once, grouped, unless the box is being typed
//                into (then it shows once the focus leaves);
//   label        the keypad's title;
//   useKeypad    true: a tap opens the on-screen keypad instead of typing;
//   grouping     false for amounts in soles (no thousands marks);
//   fontSize, width, height, prefix, suffix, suffixActive (the suffix is a
//   link that emits suffixClicked), keyFilter (a function(event) -> bool run
//   first on every key the input receives; true consumes the key).
// It reports `edited(text)` with the new raw value after each change: the
// typed text without its "," (a typed comma is dropped, not read as a
// decimal mark), or the keypad's number on "Aceptar".
Rectangle {
    id: root

    property string value
    property string label
    property bool useKeypad: false
    property real fontSize: 14
    property string prefix
    property string suffix
    property bool suffixActive: false
    property var keyFilter: null
    // The keypad takes 0 as an entry (the quotation form's quantities,
    // where 0 removes the line); the sale screen's keypad does not.
    property bool keypadAllowsZero: false
    // False shows the value as given, without thousands marks (amounts in
    // soles: the price box reads "1250.00" beside its "S/ ", as money is
    // written everywhere else).
    property bool grouping: true
    property real cornerRadius: 6
    // What the box shows and the measured width of the input.
    readonly property alias displayText: input.text
    // The input is as wide as its text plus 20 px, at least 40 px; in a box
    // too narrow for that beside its prefix and suffix, the margin shrinks
    // (to 4 px) before anything has to scroll.
    readonly property real inputWidth: Math.max(metrics.advanceWidth + 4,
                                                Math.min(Math.max(40, metrics.advanceWidth + 20), roomForInput))
    readonly property real roomForInput: width - 8 - (prefix !== "" ? prefixText.implicitWidth + row.spacing : 0)
                                         - (suffix !== "" ? suffixText.implicitWidth + row.spacing : 0)
    readonly property alias input: input
    readonly property bool editing: input.activeFocus
    // The keypad open for this box, 0 when none.
    property int keypadId: 0

    signal edited(string text)
    signal suffixClicked()
    // The keypad this box opened has closed (accepted or not).
    signal keypadClosed()

    // Gives the input the focus and, when asked, selects its text.
    function focusInput(selectAll) {
        input.forceActiveFocus()
        if (selectAll)
            input.selectAll()
    }

    // True when the text reads as a number (a decimal, optionally signed,
    // with an optional exponent, spaces around allowed).
    function readsAsNumber(t) {
        return /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(t)
    }

    // The grouped form of a value: a "," before every group of three digits
    // of the part before the first "."; the part after it is kept up to the
    // next ".". Text that does not read as a number is shown unchanged.
    function groupedText(t) {
        if (!root.grouping)
            return t
        if (t === "")
            return ""
        if (!readsAsNumber(t))
            return t
        const parts = t.split(".")
        const whole = parts[0].replace(/(\d{1,3})(?=(\d{3})+(?!\d))/g, "$1,")
        return parts.length > 1 ? whole + "." + parts[1] : whole
    }

    function showGrouped() {
        setDisplay(groupedText(root.value))
    }

    // Writes what the box shows without taking it for an edit.
    property bool settingDisplay: false
    function setDisplay(text) {
        if (input.text === text)
            return
        settingDisplay = true
        input.text = text
        settingDisplay = false
    }

    function openKeypad() {
        keypadId = Dialogs.openKeypad(true, root.label, root.keypadAllowsZero)
    }

    radius: cornerRadius
    color: Theme.surface
    border.width: 1
    border.color: input.activeFocus ? Theme.primary : Theme.border
    clip: true

    onValueChanged: if (!input.activeFocus) showGrouped()
    Component.onCompleted: showGrouped()

    TextMetrics {
        id: metrics
        font.pixelSize: root.fontSize
        font.weight: Font.DemiBold
        text: input.text !== "" ? input.text : "0.00"
    }

    // A tap anywhere on the box: the input in typing mode, the keypad in
    // keypad mode.
    MouseArea {
        objectName: "compactTapArea"
        anchors.fill: parent
        onClicked: {
            if (root.useKeypad) {
                input.focus = false
                root.openKeypad()
            } else {
                input.forceActiveFocus()
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: row
            x: Math.max(0, (scroller.width - width) / 2)
            height: scroller.height
            spacing: 2

            Text {
                id: prefixText
                objectName: "compactPrefix"
                visible: root.prefix !== ""
                text: root.prefix
                font.pixelSize: root.fontSize
                font.bold: true
                color: Theme.text
                anchors.verticalCenter: parent.verticalCenter
            }
            TextInput {
                id: input
                objectName: "compactInput"
                width: root.inputWidth
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: root.fontSize
                font.weight: Font.DemiBold
                color: Theme.text
                selectByMouse: !root.useKeypad
                selectionColor: Theme.primaryLight
                selectedTextColor: Theme.text
                inputMethodHints: root.useKeypad ? Qt.ImhNoPredictiveText
                                                 : (Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText)
                clip: true

                Keys.onPressed: event => {
                    if (root.keyFilter && root.keyFilter(event))
                        event.accepted = true
                }
                onActiveFocusChanged: {
                    if (activeFocus) {
                        root.setDisplay(root.value)
                        if (!root.useKeypad)
                            selectAll()
                    } else {
                        root.showGrouped()
                    }
                }
                onTextChanged: {
                    if (root.settingDisplay || !activeFocus)
                        return
                    root.edited(text.replace(/,/g, ""))
                }
                onAccepted: focus = false

                // Keypad mode: a tap on the input opens the keypad too.
                // Typing mode: the press that brings the focus selects the
                // whole text (the input's own press would drop the
                // selection for a cursor); once focused, presses go to the
                // input, to place the cursor or select by dragging.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: root.useKeypad ? Qt.ArrowCursor : Qt.IBeamCursor
                    onPressed: mouse => {
                        if (root.useKeypad)
                            return
                        if (input.activeFocus) {
                            mouse.accepted = false
                            return
                        }
                        input.forceActiveFocus()
                    }
                    onClicked: {
                        if (!root.useKeypad)
                            return
                        input.focus = false
                        root.openKeypad()
                    }
                }
            }
            Text {
                id: suffixText
                objectName: "compactSuffix"
                visible: root.suffix !== ""
                text: root.suffix
                font.pixelSize: root.fontSize * 0.9
                font.underline: root.suffixActive
                color: root.suffixActive ? Theme.primary : Theme.textSecondary
                anchors.verticalCenter: parent.verticalCenter

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    enabled: root.suffixActive
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.suffixClicked()
                }
            }
        }
    }

    Connections {
        target: Dialogs
        enabled: root.keypadId !== 0
        function onKeypadFinished(id, accepted, text) {
            if (id !== root.keypadId)
                return
            root.keypadId = 0
            const trimmed = text.trim()
            if (accepted && trimmed !== "" && root.readsAsNumber(trimmed)) {
                root.edited(trimmed)
                root.showGrouped()
            }
            root.keypadClosed()
        }
    }
}
