pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// A labelled dropdown over a list of texts.
ColumnLayout {
    id: root

    property string label
    property string selected
    property var options: []
    property color color: Theme.primary
    readonly property alias combo: combo

    signal chosen(string text)

    spacing: 6

    Label {
        text: root.label
        visible: text !== ""
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: root.color
    }
    ComboBox {
        id: combo
        Layout.fillWidth: true
        model: root.options
        currentIndex: root.options.indexOf(root.selected)
        onActivated: (index) => root.chosen(root.options[index])
        font.pixelSize: 14
        contentItem: Text {
            objectName: "dropdownValue"
            leftPadding: 12
            rightPadding: 36
            text: combo.displayText
            font: combo.font
            color: Theme.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        indicator: Icon {
            name: "arrow-down"
            color: root.color
            size: 22
            x: combo.width - width - 10
            y: (combo.height - height) / 2
        }
        background: Rectangle {
            implicitHeight: 44
            radius: 8
            color: Theme.surface
            border.color: root.color
            border.width: combo.activeFocus ? 2 : 1
        }
        delegate: ItemDelegate {
            id: option
            required property string modelData
            required property int index
            width: combo.width
            contentItem: Text {
                text: option.modelData
                width: combo.width - 50
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: 14
            }
            highlighted: combo.highlightedIndex === option.index
        }
    }
}
