import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui
import Pos.Tests.Items

// The products screen and the item form over a real ItemsController and the
// sample shop's database: which list each device class shows and what its
// buttons do (open the form, delete, scan, search, clear), the loading and
// empty lists, the tabs of a new and an edited product, a refused save, the
// busy cover, the phone layout below 500 pixels, the picture sheet and the
// price rows.
Item {
    id: root
    width: 1400
    height: 900

    Binding { target: Responsive; property: "width"; value: root.width }
    Binding { target: Responsive; property: "height"; value: root.height }

    Component { id: listView; ItemsView { anchors.fill: parent } }
    Component { id: formView; ItemFormView { anchors.fill: parent } }

    TestCase {
        name: "Items"
        when: windowShown

        function init() {
            root.width = 1400
            root.height = 900
        }

        function named(parentItem, name) {
            const found = findChild(parentItem, name)
            verify(found !== null, "no item named " + name)
            return found
        }

        function openList(extra) {
            const controller = ItemsSupport.items(extra)
            tryVerify(() => controller.items.length > 0)
            return { c: controller, view: createTemporaryObject(listView, root, { controller: controller }) }
        }

        function test_table_on_desktop_cards_on_phone() {
            const s = openList(15)
            const table = named(s.view, "itemsTable")
            tryCompare(table, "visible", true)
            compare(named(s.view, "itemsGrid").visible, false)
            compare(s.c.totalPages, 3)
            compare(named(s.view, "itemsPagination").visible, true)

            const first = s.c.items[0]
            const row = named(table, "itemRow")
            compare(named(row, "rowName").text, first.displayName)
            mouseClick(row, 200, row.height / 2)
            compare(ItemsSupport.route().route, "/item-form")
            compare(ItemsSupport.route().arguments.itemId, first.id)

            mouseClick(named(row, "rowDelete"))
            tryVerify(() => !s.c.items.some((i) => i.id === first.id))

            mouseClick(named(s.view, "addButton"))
            compare(ItemsSupport.route().route, "/item-form")
            verify(ItemsSupport.route().arguments.itemId === undefined)

            root.width = 400; root.height = 800
            tryCompare(named(s.view, "itemsGrid"), "visible", true)
            compare(table.visible, false)
            compare(named(s.view, "itemsPagination").visible, false)
        }

        function test_search_box_scan_and_clear() {
            const s = openList(0)
            const scan = named(s.view, "scanButton")
            verify(scan.visible)
            mouseClick(scan)
            tryVerify(() => ItemsSupport.route().route === "/barcode-scanner")
            ItemsSupport.readCode("7750001000011")
            const search = named(s.view, "itemsSearch")
            tryCompare(search, "text", "7750001000011")
            compare(s.c.searchQuery, "7750001000011")
            tryCompare(named(s.view, "clearButton"), "visible", true)
            compare(scan.visible, false)

            mouseClick(named(s.view, "clearButton"))
            compare(search.text, "")
            compare(s.c.searchQuery, "")
            search.forceActiveFocus()
            keyClick(Qt.Key_G)
            compare(s.c.searchQuery, "g")
            tryVerify(() => s.c.items.length > 0 && s.c.items.every((i) => i.displayName.toLowerCase().indexOf("g") >= 0))
        }

        function test_loading_and_empty() {
            const loading = ItemsSupport.loadingItems()
            let view = createTemporaryObject(listView, root, { controller: loading })
            tryCompare(named(view, "itemsSkeleton"), "visible", true)
            compare(named(view, "itemsTable").visible, false)
            view.destroy()

            const s = openList(0)
            s.c.searchTextEdited("zzz")
            tryCompare(named(s.view, "itemsEmpty"), "visible", true)
            compare(named(s.view, "itemsTable").visible, false)
        }

        function test_form_tabs_save_back_and_busy() {
            const items = ItemsSupport.items()
            const form = items.form
            items.toItemForm(null)
            compare(ItemsSupport.route().route, "/item-form")
            let view = createTemporaryObject(formView, root, { controller: form, itemId: null })
            tryCompare(named(view, "formTitle"), "text", "Nuevo Producto")
            compare(named(view, "formTabs").count, 3)
            // Nothing typed: the save is refused with the name's error.
            mouseClick(named(view, "formSave"))
            tryVerify(() => form.description.error !== "")
            compare(named(view, "nameField").errorText, form.description.error)
            mouseClick(named(view, "formBack"))
            tryVerify(() => ItemsSupport.route().route !== "/item-form")
            view.destroy()
            wait(0)

            view = createTemporaryObject(formView, root, { controller: form, itemId: ItemsSupport.colaId })
            tryCompare(named(view, "formTitle"), "text", "Editar Producto")
            tryCompare(named(view, "formTabs"), "count", 2)
            tryCompare(named(view, "nameField"), "text", "Gaseosa Cola 500ml")
            view.destroy()
            wait(0)

            const silent = ItemsSupport.silentForm()
            view = createTemporaryObject(formView, root, { controller: silent, itemId: ItemsSupport.riceId })
            tryCompare(named(view, "busyCover"), "visible", true)
        }

        // On a tablet the unit chosen beside the long affectation names is
        // read whole.
        function test_unit_whole_on_a_tablet() {
            root.width = 800; root.height = 1200
            const form = ItemsSupport.items().form
            const view = createTemporaryObject(formView, root, { controller: form, itemId: ItemsSupport.colaId })
            tryCompare(named(view, "nameField"), "text", "Gaseosa Cola 500ml")
            const unit = named(named(view, "unitField"), "dropdownValue")
            tryVerify(() => unit.text !== "")
            waitForRendering(view)
            verify(!unit.truncated, "unit \"" + unit.text + "\" cut at " + unit.width)
        }

        function test_phone_layout_below_500() {
            const form = ItemsSupport.items().form
            root.width = 499; root.height = 900
            const view = createTemporaryObject(formView, root, { controller: form })
            compare(view.phone, true)
            root.width = 500
            tryCompare(view, "phone", false)
        }

        function test_picture_sheet_and_price_rows() {
            const form = ItemsSupport.items().form
            const view = createTemporaryObject(formView, root, { controller: form })
            const add = named(view, "addPictureText")
            tryCompare(add, "visible", true)
            mouseClick(named(view, "formPicture"))
            tryCompare(form.picture, "imageSheetOpen", true)
            form.picture.closeImageSheet()
            view.currentTab = 1
            compare(form.prices.priceRows.length, 0)
            mouseClick(named(view, "addPrice"))
            tryCompare(form.prices.priceRows, "length", 1)
            tryCompare(named(view, "rowPrice"), "visible", true)
            mouseClick(named(view, "addPrice"))
            tryCompare(form.prices.priceRows, "length", 2)
        }
    }
}
