pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// "Pago rápido": Efectivo, Yape and Plin, each paying the whole amount in
// that method. The buttons wrap; centred on phones.
ColumnLayout {
    id: root

    // The method code shown as chosen ("01", "14", "15"), "" for none.
    property string selectedCode

    signal cashClicked()
    signal yapeClicked()
    signal plinClicked()

    spacing: 8

    Label {
        text: "Pago rápido"
        font.pixelSize: 16
        font.bold: true
        color: Theme.text
    }
    Flow {
        id: flow
        Layout.fillWidth: true
        spacing: Math.max(8, Responsive.width / 100)
        // Centred on phones: the row's free space goes left.
        readonly property real rowWidth: {
            let w = 0
            for (let i = 0; i < repeater.count; ++i)
                w += repeater.itemAt(i) ? repeater.itemAt(i).width : 0
            return w + spacing * Math.max(0, repeater.count - 1)
        }
        leftPadding: Responsive.isPhone ? Math.max(0, (width - rowWidth) / 2) : 0
        Repeater {
            id: repeater
            model: [
                { label: "Efectivo", code: "01", icon: "money" },
                { label: "Yape", code: "14", icon: "phone" },
                { label: "Plin", code: "15", icon: "phone" }
            ]
            delegate: Button {
                id: quickButton
                required property var modelData
                readonly property bool isSelected: root.selectedCode === modelData.code
                objectName: "quickPay_" + modelData.label
                text: modelData.label
                width: Math.max(implicitWidth, (Responsive.width * (Responsive.isPhone ? 18 : 10) / 100))
                height: Math.max(44, (Responsive.height * 5 / 100))
                font.pixelSize: Math.max(13, (Responsive.diagonal * 1.1 / 100))
                font.bold: isSelected
                leftPadding: 14
                rightPadding: 14
                background: Rectangle {
                    radius: 10
                    color: quickButton.isSelected ? Theme.primary : Theme.surface
                    border.width: quickButton.visualFocus ? 2 : 1
                    border.color: quickButton.isSelected || quickButton.visualFocus ? Theme.primary : Theme.labelText
                    opacity: quickButton.down ? 0.85 : 1
                    Rectangle {
                        visible: quickButton.isSelected
                        z: -1
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: -2
                        radius: parent.radius
                        color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.18)
                    }
                }
                contentItem: Item {
                    implicitWidth: quickRow.implicitWidth
                    implicitHeight: quickRow.implicitHeight
                    RowLayout {
                        id: quickRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            name: quickButton.modelData.icon
                            size: Math.round(quickButton.font.pixelSize * 1.2)
                            color: quickButton.isSelected ? Theme.surface : Theme.labelText
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Text {
                            text: quickButton.text
                            font: quickButton.font
                            color: quickButton.isSelected ? Theme.surface : Theme.labelText
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    if (modelData.code === "01")
                        root.cashClicked()
                    else if (modelData.code === "14")
                        root.yapeClicked()
                    else
                        root.plinClicked()
                }
            }
        }
    }
}
