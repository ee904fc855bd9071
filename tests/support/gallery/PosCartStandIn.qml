import QtQuick

// A stand-in for the sale screen's controller with what the cart panels
// read, filled with a sample cart, for the gallery's pictures.
QtObject {
    id: root

    // The controller's parts are this one object here.
    readonly property QtObject parkedCarts: root
    readonly property QtObject lines: root
    readonly property QtObject catalogue: root
    readonly property QtObject categoryList: root
    readonly property QtObject favorites: root
    readonly property QtObject itemPicker: root
    readonly property QtObject settings: root

    property var carts: [
        { index: 0, name: "", displayName: "Cesta 1", lineCount: 4, isCurrent: true },
        { index: 1, name: "Mesa 4", displayName: "Mesa 4", lineCount: 1, isCurrent: false },
        { index: 2, name: "Cesta 3", displayName: "Cesta 3", lineCount: 0, isCurrent: false },
    ]
    property int cartCount: carts.length
    property int currentCartIndex: 0
    property bool canCreateCart: cartCount < 5
    property int cartItemCount: cartItems.count
    property string selectedCartItemId: "l3"
    property string scrollToItemId: ""
    property string selectedCustomerName: "CLIENTES - VARIOS"
    property real total: 0
    readonly property QtObject customerList: QtObject {
        property var customers: []
        property bool isLoadingCustomers: false
        property string customerSearchQuery: ""
        function filterCustomers(text) {}
        function loadMoreCustomers() {}
    }
    property bool openCustomerListRequest: false
    property bool showVirtualKeyboard: false
    property string searchQuery: ""

    signal lineFocusRequested(string lineId, string box, bool selectAll)
    signal searchFieldFocusRequested()

    property ListModel cartItems: ListModel {
        function indexOf(id) {
            for (let i = 0; i < count; ++i)
                if (get(i).id === id)
                    return i
            return -1
        }
    }

    function fill(withLines) {
        cartItems.clear()
        if (!withLines) {
            carts = [{ index: 0, name: "", displayName: "Cesta 1", lineCount: 0, isCurrent: true }]
            total = 0
            return
        }
        const lines = [
            { id: "l1", title: "ARROZ COSTEÑO EXTRA 5KG", unitLabel: "Unidad", quantityText: "2", priceText: "24.50", total: 49.0, isSelected: false },
            { id: "l2", title: "ACEITE PRIMOR CLÁSICO 1L BOTELLA", unitLabel: "Caja x12", quantityText: "1", priceText: "1250.00", total: 1250.0, isSelected: false },
            { id: "l3", title: "LECHE GLORIA EVAPORADA ENTERA 400G", unitLabel: "Unidad", quantityText: "6", priceText: "4.20", total: 25.2, isSelected: true },
            { id: "l4", title: "AZÚCAR RUBIA", unitLabel: "Kg", quantityText: "2.5", priceText: "3.80", total: 9.5, isSelected: false },
        ]
        for (const line of lines)
            cartItems.append(line)
        total = 1333.7
    }

    function fillCustomers() {
        customerList.customers = [
            { id: 1, remoteId: 1, name: "CLIENTES - VARIOS", number: "99999999", identityDocumentTypeId: "0" },
            { id: 2, remoteId: 20, name: "ANA MARÍA QUISPE HUAMÁN", number: "45879632", identityDocumentTypeId: "1" },
            { id: 3, remoteId: 21, name: "DISTRIBUIDORA EL NORTEÑO S.A.C.", number: "20601234567", identityDocumentTypeId: "6" },
            { id: 4, remoteId: 22, name: "JOHN SMITH", number: "001234567", identityDocumentTypeId: "4" },
            { id: 5, remoteId: 23, name: "MARIE DUBOIS", number: "AB1234567", identityDocumentTypeId: "7" },
            { id: 6, remoteId: 24, name: "BODEGA SAN MARTÍN DE PORRES E.I.R.L.", number: "20456789012", identityDocumentTypeId: "6" },
            { id: 7, remoteId: 25, name: "CARLOS MENDOZA", number: "70123456", identityDocumentTypeId: "1" },
            { id: 8, remoteId: 26, name: "LUCÍA FERNÁNDEZ", number: "41236985", identityDocumentTypeId: "1" },
            { id: 9, remoteId: 27, name: "PEDRO CASTILLO", number: "10254789", identityDocumentTypeId: "1" },
        ]
    }

    function createNewCart() { return -1 }
    function switchCart(index) { currentCartIndex = index }
    function renameCart(index, name) {}
    function deleteCart(index) {}
    function resetCurrentCartItems() {}
    function goToPayment() {}
    function selectCustomer(person) { selectedCustomerName = person.name }
    function removeFromCart(id) {}
    function selectCartItem(id) { selectedCartItemId = id }
    function incrementQuantityFromWidget(id) {}
    function decrementQuantityFromWidget(id) {}
    function handleQuantityChangeFromWidget(id, text) {}
    function handlePriceChangeFromWidget(id, text) {}
    function changeCartItemUnit(id) {}
    function moveCartFocus(id, up) {}
}
