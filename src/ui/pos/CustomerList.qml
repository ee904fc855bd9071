pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The customers of the cart panels' customer view: one entry per customer,
// each in a colour of the palette by its position; a tap chooses it.
// `customers` is a list of maps with `name`, `number` and
// `identityDocumentTypeId`. The list scrolls on its own and reports when
// its end comes within 100 px, so the panel can load the next page.
Item {
    id: root

    property var customers: []
    readonly property var avatarColors: [Theme.primary, Theme.accent, Theme.avatarGreen, Theme.avatarBlue, Theme.avatarPurple, Theme.avatarPink, Theme.avatarRed, Theme.avatarTeal]
    readonly property alias list: list

    signal customerChosen(var person)
    signal nearEnd()

    function documentLabel(typeId) {
        switch (String(typeId)) {
        case "1": return "DNI"
        case "6": return "RUC"
        case "4": return "CE"
        case "7": return "PASAPORTE"
        default: return "DOC"
        }
    }

    Text {
        objectName: "customerListEmpty"
        anchors.centerIn: parent
        visible: list.count === 0
        text: "No se encontraron clientes"
        color: Theme.textSecondary
        font.pixelSize: Math.max(12, Responsive.width * 1.6 / 100)
    }

    ListView {
        id: list
        objectName: "customerListView"
        anchors.fill: parent
        anchors.margins: root.width < 300 ? 4 : 12
        spacing: 8
        clip: true
        model: root.customers
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        onContentYChanged: checkEnd()
        onContentHeightChanged: checkEnd()
        function checkEnd() {
            if (count > 0 && contentHeight > height && contentY + height >= contentHeight - 100)
                root.nearEnd()
        }

        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            readonly property color tone: root.avatarColors[Math.max(0, index) % 8]

            objectName: "customerEntry" + index
            width: ListView.view.width
            focusPolicy: Qt.StrongFocus
            padding: 10
            background: Rectangle {
                radius: 10
                color: entry.down || entry.visualFocus ? Qt.rgba(entry.tone.r, entry.tone.g, entry.tone.b, 0.08) : Theme.surface
                border.width: entry.visualFocus ? 2 : 1
                border.color: Qt.rgba(entry.tone.r, entry.tone.g, entry.tone.b, entry.visualFocus ? 1 : 0.3)
            }
            contentItem: Item {
                implicitHeight: Math.max(40, texts.implicitHeight)
                Rectangle {
                    id: avatar
                    width: 40
                    height: 40
                    radius: 20
                    anchors.verticalCenter: parent.verticalCenter
                    color: Qt.rgba(entry.tone.r, entry.tone.g, entry.tone.b, 0.15)
                    Icon { anchors.centerIn: parent; name: "person"; color: entry.tone; size: 22 }
                }
                Column {
                    id: texts
                    anchors.left: avatar.right
                    anchors.leftMargin: 10
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "customerName"
                        width: parent.width
                        text: entry.modelData.name || ""
                        color: Theme.primaryDark
                        font.weight: Font.DemiBold
                        font.pixelSize: Responsive.isPhone ? 13 : Math.min(16, Math.max(13, Responsive.height * 1.5 / 100))
                        wrapMode: Text.Wrap
                        maximumLineCount: 5
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "customerDocument"
                        width: parent.width
                        text: root.documentLabel(entry.modelData.identityDocumentTypeId) + ": " + (entry.modelData.number || "")
                        color: Theme.textSecondary
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                Icon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron-right"
                    color: entry.tone
                    size: 20
                }
            }
            onClicked: root.customerChosen(modelData)
            Keys.onReturnPressed: root.customerChosen(modelData)
            Keys.onEnterPressed: root.customerChosen(modelData)
        }
    }
}
