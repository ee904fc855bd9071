import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.People

// The categories screen over a real CategoriesController and database file:
// cards on a phone, a paged table elsewhere, the empty state, and creating,
// renaming and deleting a category through the screen.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: viewComponent
        CategoriesView { anchors.fill: parent }
    }

    SignalSpy { id: confirmSpy; target: Dialogs; signalName: "confirmRequested" }

    TestCase {
        name: "Categories"
        when: windowShown

        function cleanup() {
            Dialogs.hostAttached = false
            PeopleSupport.reset()
        }

        function openScreen(count, width, height) {
            root.width = width
            root.height = height
            Responsive.width = width
            Responsive.height = height
            const c = PeopleSupport.categories(count)
            tryCompare(c, "isLoading", false)
            const view = createTemporaryObject(viewComponent, root, { controller: c })
            verify(view)
            return { c: c, view: view }
        }

        function visibleNamed(item, name) {
            const found = []
            const walk = (node) => {
                if (!node)
                    return
                if (node.objectName === name && node.visible)
                    found.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            // In the order on screen.
            return found.sort((a, b) => a.mapToItem(root, 0, 0).y - b.mapToItem(root, 0, 0).y)
        }

        function test_phone_cards_and_empty_state() {
            let s = openScreen(0, 400, 800)
            const empty = findChild(s.view, "categoriesEmpty")
            tryVerify(() => empty.visible)
            compare(findChild(empty, "emptyMessage").text, "No se encontraron categorías.")
            PeopleSupport.reset()

            s = openScreen(3, 400, 800)
            tryCompare(s.c.categories, "length", 3)
            const grid = findChild(s.view, "categoryCards")
            verify(grid)
            tryVerify(() => visibleNamed(grid, "categoryCard").length === 3)
            verify(!findChild(s.view, "categoriesToTop").visible)
            compare(findChild(s.view, "listTitle").text, "Categorías")
        }

        // A category saved on a till while the phone's cards are scrolled
        // down: one card more, read in place, and the grid stays where it
        // was.
        function test_a_category_saved_elsewhere_keeps_the_cards_where_they_were() {
            const s = openScreen(9, 400, 700)
            const grid = findChild(s.view, "categoryCards")
            tryCompare(grid, "count", 9)
            tryVerify(() => grid.contentHeight > grid.height)
            grid.contentY = grid.originY + grid.contentHeight - grid.height
            const scrolled = grid.contentY
            verify(scrolled > grid.originY)
            PeopleSupport.addCategoryElsewhere("ABARROTES")
            tryCompare(s.c.categories, "length", 10)
            compare(grid.contentY, scrolled)
        }

        function test_table_pages_and_editing() {
            const s = openScreen(12, 1000, 800)
            tryCompare(s.c, "totalPages", 2)
            const table = findChild(s.view, "categoryTable")
            verify(table)
            tryVerify(() => visibleNamed(table, "categoryRow").length === 10)
            const pager = findChild(s.view, "categoryPagination")
            verify(pager.visible)
            s.c.changePage(2)
            tryVerify(() => visibleNamed(table, "categoryRow").length === 2)
            waitForRendering(table)
            compare(visibleNamed(table, "categoryRowName").map((l) => l.text).sort(), ["CATEGORÍA 01", "CATEGORÍA 02"])
            compare(visibleNamed(table, "categoryInitial")[0].text, "C")

            // A tap on a row opens the dialog with its name; a new name is saved.
            const row = visibleNamed(table, "categoryRow")[0]
            mouseClick(row, 300, 20)
            const dialog = findChild(s.view, "categoryDialog")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Editar categoría")
            compare(dialog.text, row.modelData.name)
            dialog.text = ""
            testSupport.typeText(dialog.contentItem, "congelados")
            compare(s.c.categoryName.text, "congelados")
            mouseClick(findChild(dialog.contentItem, "formSave"))
            tryVerify(() => !dialog.visible)
            tryVerify(() => PeopleSupport.storedCategories().some((c) => c.name === "CONGELADOS"))
            tryCompare(s.c, "currentPage", 1)
        }

        // Escape closes "Nueva categoría" as "Cancelar" does: nothing is stored.
        function test_escape_closes_the_name_dialog() {
            const s = openScreen(1, 1000, 800)
            tryCompare(s.c.categories, "length", 1)
            mouseClick(findChild(s.view, "listAdd"))
            const dialog = findChild(s.view, "categoryDialog")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Nueva categoría")
            testSupport.typeText(dialog.contentItem, "lácteos")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            compare(s.c.dialogOpen, false)
            compare(s.c.categories.length, 1)
            verify(!PeopleSupport.storedCategories().some((c) => c.name === "LÁCTEOS"))
        }

        function test_create_from_the_header_and_delete() {
            const s = openScreen(1, 1000, 800)
            tryCompare(s.c.categories, "length", 1)
            mouseClick(findChild(s.view, "listAdd"))
            const dialog = findChild(s.view, "categoryDialog")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Nueva categoría")
            compare(dialog.text, "")
            // A blank name is refused under the field.
            mouseClick(findChild(dialog.contentItem, "formSave"))
            compare(findChild(dialog.contentItem, "formError").text, "Campo requerido")
            mouseClick(findChild(dialog.contentItem, "formField"))
            testSupport.typeText(dialog.contentItem, "panadería")
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            tryCompare(s.c.categories, "length", 2)
            compare(s.c.categories[0].name, "PANADERÍA")

            // The delete button asks first (the dialog host answers "Eliminar").
            const table = findChild(s.view, "categoryTable")
            tryVerify(() => visibleNamed(table, "categoryRowDelete").length === 2)
            Dialogs.hostAttached = true
            confirmSpy.clear()
            mouseClick(visibleNamed(table, "categoryRowDelete")[0])
            confirmSpy.wait(2000)
            compare(confirmSpy.signalArguments[0][1], "Eliminar Categoría")
            Dialogs.answerConfirm(confirmSpy.signalArguments[0][0], true)
            tryCompare(s.c.categories, "length", 1)
            const stored = PeopleSupport.storedCategories().filter((c) => c.name === "PANADERÍA")
            compare(stored.length, 1)
            compare(stored[0].status, false)
        }
    }
}
