pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A labelled dropdown over option maps, valued by their "id" and shown by
// their "description"; "Seleccionar" while nothing is chosen.
ColumnLayout {
    id: root

    property string label
    property var value
    property var options: []
    property string hint: "Seleccionar"
    property string valueKey: "id"
    property string labelKey: "description"
    property string errorText
    readonly property alias combo: combo

    signal chosen(var value)

    spacing: 4

    function indexOfValue(v) {
        for (let i = 0; i < options.length; ++i) {
            if (options[i][valueKey] === v)
                return i
        }
        return -1
    }

    Label {
        text: root.label
        visible: text !== ""
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    ComboBox {
        id: combo
        Layout.fillWidth: true
        model: root.options
        textRole: root.labelKey
        currentIndex: root.indexOfValue(root.value)
        displayText: currentIndex < 0 ? root.hint : currentText
        onActivated: (index) => root.chosen(root.options[index][root.valueKey])
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: Theme.surface
            border.color: combo.activeFocus ? Theme.primary : Theme.grey
            border.width: combo.activeFocus ? 1.5 : 1
        }
        contentItem: Text {
            leftPadding: 12
            rightPadding: 36
            text: combo.displayText
            color: combo.currentIndex < 0 ? Theme.textSecondary : Theme.text
            font.pixelSize: 14
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        indicator: Icon {
            name: "arrow-down"
            color: Theme.primary
            size: 22
            x: combo.width - width - 10
            y: (combo.height - height) / 2
        }
        popup.background: Rectangle { radius: 12; color: Theme.surface; border.color: Theme.border }
        delegate: ItemDelegate {
            id: option
            required property var modelData
            required property int index
            width: combo.width
            contentItem: Text {
                text: option.modelData[root.labelKey]
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: Theme.text
                font.pixelSize: 14
            }
            highlighted: combo.highlightedIndex === option.index
        }
    }
    Label {
        objectName: "dropdownHelp"
        text: root.errorText !== "" ? root.errorText : " "
        color: Theme.error
        font.pixelSize: 12
    }
}
