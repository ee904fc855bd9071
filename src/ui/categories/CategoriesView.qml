import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pos.Ui

// The categories screen ("/categories"): header, search box, and the list
// (cards on phones, a paged table on tablets and desktops), with the name
// dialog over it. Everything it shows is the controller's.
Page {
    id: root
    objectName: "categoriesView"

    required property CategoriesController controller
    property LayoutController layout

    background: Rectangle { color: Theme.background }

    ResponsiveLayout {
        anchors.fill: parent
        layout: root.layout

        Rectangle {
            anchors.fill: parent
            color: Theme.surface

            CategoriesBody {
                id: body
                anchors.fill: parent
                anchors.margins: 16
                controller: root.controller
            }
        }
    }

    GenericFormDialog {
        id: dialog
        objectName: "categoryDialog"
        title: root.controller.dialogTitle
        busy: root.controller.isLoading
        fieldError: root.controller.categoryName.error
        visible: root.controller.dialogOpen
        onTextChanged: if (visible) root.controller.categoryName.text = text
        onVisibleChanged: if (visible) text = root.controller.categoryName.text
        onSave: root.controller.saveCategory()
        onClosed: root.controller.closeDialog()
    }
}
