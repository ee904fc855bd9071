pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The bar across the top of every main screen: company and branch, the
// greeting and role, the clock, the sync button, the connection badge and
// the user menu. Everything comes from the layout controller.
Rectangle {
    id: root

    required property LayoutController layout

    readonly property bool phone: Responsive.isPhone
    readonly property color cream: Theme.cream

    implicitHeight: 45

    function openUserMenu() { userMenu.open() }
    color: Theme.primaryDark

    // Slightly raised.
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 3
        z: 1
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.2) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 8

        // Company section.
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 12

            Rectangle {
                id: logoBox
                visible: !root.phone
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 8
                clip: true
                color: Theme.border
                readonly property string source: {
                    const logo = root.layout ? root.layout.account.companyLogo : ""
                    if (logo.startsWith("http"))
                        return logo
                    if (logo !== "")
                        return logo.startsWith("/") ? "file://" + logo : logo
                    return ""
                }
                Image {
                    id: logoImage
                    objectName: "companyLogo"
                    anchors.fill: parent
                    source: logoBox.source
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                Icon {
                    objectName: "logoPlaceholder"
                    anchors.centerIn: parent
                    visible: logoImage.status !== Image.Ready
                    name: "business"
                    size: 22
                    color: Theme.grey
                }
            }
            // A plain column in a box as tall as the bar: each name is as
            // tall as its lines (a nested layout kept the one-line height
            // after the name went to two lines, and cut it).
            Item {
                id: companyColumn
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                implicitWidth: Math.max(companyMetrics.advanceWidth, establishmentMetrics.advanceWidth)
                TextMetrics {
                    id: companyMetrics
                    font.bold: true
                    font.pixelSize: 14
                    font.family: "Inter"
                    text: root.layout ? root.layout.account.companyName : ""
                }
                TextMetrics {
                    id: establishmentMetrics
                    font.pixelSize: 10
                    font.family: "Inter"
                    text: root.layout ? root.layout.account.establishmentName : ""
                }
                Column {
                    id: companyTexts
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 0
                    // On a phone a long company name takes two smaller lines
                    // before it is cut; a tap shows both names whole.
                    Text {
                        objectName: "companyName"
                        width: parent.width
                        text: root.layout ? root.layout.account.companyName : ""
                        color: root.cream
                        font.bold: true
                        readonly property bool twoLines: root.phone && companyMetrics.advanceWidth > width
                        font.pixelSize: twoLines ? 11 : 14
                        font.family: "Inter"
                        lineHeight: twoLines ? 0.95 : 1
                        wrapMode: twoLines ? Text.Wrap : Text.NoWrap
                        elide: Text.ElideRight
                        maximumLineCount: twoLines ? 2 : 1
                    }
                    Text {
                        objectName: "establishmentName"
                        width: parent.width
                        text: root.layout ? root.layout.account.establishmentName : ""
                        color: root.cream
                        opacity: 0.7
                        font.pixelSize: 10
                        font.family: "Inter"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            ToolTip {
                id: companyTip
                objectName: "companyTip"
                parent: companyColumn
                y: companyColumn.height + 6
                timeout: 4000
                text: root.layout ? root.layout.account.companyName + "\n" + root.layout.account.establishmentName : ""
            }
            TapHandler {
                onTapped: companyTip.visible = !companyTip.visible
            }
        }

        // Greeting section.
        Rectangle {
            Layout.preferredHeight: 38
            Layout.preferredWidth: Math.min(Math.max(greetingText.implicitWidth, roleText.implicitWidth + 10) + 16,
                                            root.phone ? root.width * 0.3 : 260)
            radius: 8
            color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.08)
            Column {
                id: greetingColumn
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                width: parent.width - 16
                spacing: 2
                Text {
                    id: greetingText
                    objectName: "fullGreeting"
                    width: parent.width
                    text: root.layout ? root.layout.clock.fullGreeting : ""
                    color: root.cream
                    font.weight: Font.DemiBold
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Rectangle {
                    visible: roleText.text !== ""
                    width: Math.min(roleText.implicitWidth + 10, parent.width)
                    height: roleText.implicitHeight + 2
                    radius: 4
                    color: Theme.accent
                    Text {
                        id: roleText
                        objectName: "userType"
                        anchors.centerIn: parent
                        text: root.layout ? root.layout.account.userType.toUpperCase() : ""
                        color: Theme.primaryDark
                        font.bold: true
                        font.pixelSize: 10
                    }
                }
            }
        }

        // Actions section.
        RowLayout {
            spacing: 0

            Rectangle {
                visible: !root.phone
                Layout.preferredWidth: clock.implicitWidth + 16
                Layout.preferredHeight: 38
                Layout.rightMargin: 8
                radius: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.1)
                ClockWidget {
                    id: clock
                    anchors.centerIn: parent
                    layout: root.layout
                }
            }

            // Sync button: done, idle or running.
            Rectangle {
                id: syncButton
                objectName: "syncButton"
                readonly property bool done: root.layout && root.layout.syncStatus.showSyncSuccess
                readonly property bool idle: root.layout && !root.layout.syncStatus.isSyncing
                readonly property color tone: done ? Theme.success : (idle ? Theme.info : Theme.primary)
                readonly property string label: done ? "Sincronizado"
                                              : idle ? "Sync"
                                              : (root.layout ? Math.floor(root.layout.syncStatus.syncProgress * 100) : 0) + "%"
                visible: root.layout && root.layout.syncStatus.syncAvailable && root.layout.account.selectedMode !== 1
                Layout.leftMargin: 4
                Layout.rightMargin: root.phone ? 4 : 8
                Layout.preferredHeight: 30
                Layout.preferredWidth: syncRow.implicitWidth + 14
                radius: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.92)
                border.width: 1.5
                border.color: tone
                Row {
                    id: syncRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        visible: !syncButton.done && syncButton.idle || syncButton.done
                        anchors.verticalCenter: parent.verticalCenter
                        name: syncButton.done ? "check_circle" : "sync"
                        size: 16
                        color: syncButton.tone
                    }
                    // The running look: a small amber spinner.
                    Icon {
                        id: syncSpinner
                        objectName: "syncSpinner"
                        visible: !syncButton.done && !syncButton.idle
                        anchors.verticalCenter: parent.verticalCenter
                        name: "sync"
                        size: 14
                        color: Theme.accent
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                            // The icon's own visibility: only while a
                            // synchronisation runs (inside an animator,
                            // "parent" would be the row around the icon).
                            running: syncSpinner.visible
                        }
                    }
                    Text {
                        objectName: "syncLabel"
                        visible: !root.phone
                        anchors.verticalCenter: parent.verticalCenter
                        text: syncButton.label
                        color: Theme.readableOn(syncButton.done ? Theme.success : (syncButton.idle ? Theme.info : Theme.syncPending), Theme.surface)
                        font.bold: !syncButton.idle || syncButton.done
                        font.pixelSize: 12
                    }
                }
                ToolTip.visible: root.phone && syncArea.containsMouse && syncButton.idle && !syncButton.done
                ToolTip.text: "Sincronizar"
                MouseArea {
                    id: syncArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: syncButton.idle && !syncButton.done
                    onClicked: root.layout.syncStatus.triggerFullSync()
                }
            }

            // Connection badge.
            Rectangle {
                id: connectionBox
                objectName: "connectionBadge"
                readonly property color tone: root.layout && root.layout.syncStatus.isConnected ? Theme.success : Theme.error
                Layout.preferredHeight: 30
                Layout.preferredWidth: connectionRow.implicitWidth + 12
                radius: 8
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.18)
                border.width: 1
                border.color: tone
                Row {
                    id: connectionRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.layout && root.layout.syncStatus.isConnected ? "wifi" : "wifi_off"
                        size: 16
                        color: connectionBox.tone
                    }
                    Text {
                        objectName: "connectionLabel"
                        visible: !root.phone
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.layout && root.layout.syncStatus.isConnected ? "Online" : "Offline"
                        color: Theme.surface
                        font.pixelSize: 12
                    }
                }
            }

            // User menu.
            Rectangle {
                id: userButton
                objectName: "userMenuButton"
                Layout.leftMargin: 4
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                radius: 8
                color: userArea.containsMouse ? Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.2) : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.1)
                Icon {
                    anchors.centerIn: parent
                    name: "person"
                    size: 20
                    color: Theme.surface
                }
                activeFocusOnTab: true
                border.width: activeFocus ? 2 : 0
                border.color: Theme.accent
                Keys.onReturnPressed: userMenu.open()
                Keys.onEnterPressed: userMenu.open()
                Keys.onSpacePressed: userMenu.open()
                MouseArea {
                    id: userArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: userMenu.open()
                }
                Menu {
                    id: userMenu
                    objectName: "userMenu"
                    y: 40
                    x: parent.width - width
                    width: 240

                    component Entry: MenuItem {
                        id: entry
                        property string value
                        property string iconName
                        property color iconColor: Theme.text
                        property color textColor: Theme.text
                        property string subtitle
                        objectName: "userMenu_" + value
                        contentItem: Row {
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: entry.iconName
                                size: 20
                                color: entry.iconColor
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    text: entry.text
                                    color: entry.textColor
                                    font.pixelSize: 13
                                    font.bold: entry.subtitle !== ""
                                }
                                Text {
                                    visible: entry.subtitle !== ""
                                    text: entry.subtitle
                                    color: Theme.grey
                                    font.pixelSize: 11
                                }
                            }
                        }
                        onTriggered: root.layout.account.onUserMenuSelected(value)
                    }

                    Entry {
                        value: "profile"
                        iconName: "person"
                        text: root.layout ? root.layout.account.userName : ""
                        subtitle: root.layout ? root.layout.account.userType : ""
                    }
                    MenuSeparator {}
                    Entry { value: "update"; iconName: "update"; text: "Verificar actualización" }
                    MenuSeparator {}
                    Entry {
                        value: "version"
                        iconName: "info"
                        iconColor: Theme.info
                        text: "Versión: " + (root.layout ? root.layout.account.appVersion : "")
                    }
                    MenuSeparator {}
                    Entry {
                        value: "logout"
                        iconName: "logout"
                        iconColor: Theme.error
                        textColor: Theme.error
                        text: "Cerrar Sesión"
                    }
                }
            }
        }
    }
}
