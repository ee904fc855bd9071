import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pos.Ui
import Pos.Tests.SignIn

// The screens before the frame, over real controllers: sign-in in each mode
// and with its errors against the back-office double on 127.0.0.1, the
// server selection dialog with the shop-server search on 127.0.0.1, the
// branch list, and the scanner screens on a device without a camera.
GalleryPage {
    id: page

    readonly property var sampleBranches: [
        { description: "Tienda Principal", address: "Av. Larco 345, Miraflores" },
        { description: "Almacén Norte", address: "" },
        { description: "Sucursal Arequipa - Centro Histórico y Cercado", address: "Calle Mercaderes 120, Arequipa" },
        { description: "Cusco", address: "Av. El Sol 800" },
        { description: "Trujillo", address: "Jr. Pizarro 510" }
    ]
    readonly property string screenKind: galleryState.startsWith("branches") ? "branches"
                                       : galleryState === "qr-camera-error" ? "qr"
                                       : galleryState === "barcode-camera-error" ? "barcode" : "signIn"

    property SignInController signIn: null
    property EstablishmentsListController branches: null
    property ScannerController scanner: null

    Component { id: signInView; SignInView { controller: page.signIn } }
    Component { id: branchView; EstablishmentsListView { controller: page.branches } }
    Component { id: qrView; QrScannerView { controller: page.scanner } }
    Component { id: barcodeView; BarcodeScannerScreen { controller: page.scanner } }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: page.signIn ? signInView : page.branches ? branchView
                       : page.scanner ? (page.screenKind === "qr" ? qrView : barcodeView) : null
    }

    DialogHost { id: host }

    function fill(c, customer, username, password) {
        c.customer.text = customer
        c.username.text = username
        c.password.text = password
    }

    Component.onCompleted: {
        switch (screenKind) {
        case "branches":
            SignInTestSupport.createController(0)
            branches = SignInTestSupport.branchList(galleryState === "branches-empty" ? [] : sampleBranches,
                                                    galleryState === "branches-loading")
            return
        case "qr":
            SignInTestSupport.createController(1)
            scanner = SignInTestSupport.scannerWithoutCamera(1)
            return
        case "barcode":
            SignInTestSupport.createController(0)
            scanner = SignInTestSupport.scannerWithoutCamera(0)
            return
        }
        const mode = galleryState === "server" ? 2 : galleryState === "online" || galleryState === "errors" ? 0 : 1
        signIn = SignInTestSupport.createController(mode)
    }

    // The sign-in state, once the controller has loaded what it remembers.
    property bool signInShown: false
    function showSignInState() {
        const c = signIn
        switch (galleryState) {
        case "online":
            fill(c, "tienda", "caja1@tienda.pe", "clave")
            break
        case "client":
            SignInTestSupport.showServer("http://192.168.1.20:8080", "192.168.1.20:8080")
            fill(c, "192.168.1.20:8080", "admin@tienda.pe", "clave")
            break
        case "server":
            fill(c, "tienda", "caja1@tienda.pe", "clave")
            SignInTestSupport.holdSignIns()
            c.submit()
            break
        case "errors":
            fill(c, "mi tienda", "", "")
            c.submit()
            break
        case "server-dialog": {
            const address = SignInTestSupport.useLocalServerSearch(true)
            SignInTestSupport.showServer(address, address.replace("http://", ""))
            c.server.showServerSelectionModal()
            break
        }
        case "server-dialog-scanning":
            SignInTestSupport.useLocalServerSearch(false)
            c.server.showServerSelectionModal()
            break
        }
        signInShown = true
    }

    // Ready once the state has settled.
    function settled() {
        if (signIn && !signInShown) {
            showSignInState()
            return false
        }
        switch (galleryState) {
        case "branches": return !branches.isLoading && branches.total === sampleBranches.length
        case "branches-empty": return !branches.isLoading
        case "branches-loading": return branches.isLoading
        case "qr-camera-error": case "barcode-camera-error": return scanner.errorText !== ""
        case "server": return signIn.loading
        case "server-dialog": {
            const selection = signIn.server.serverSelection
            return selection !== null && !selection.isScanning && selection.servers.length > 0
        }
        case "server-dialog-scanning": {
            const selection = signIn.server.serverSelection
            if (selection === null || !selection.isScanning)
                return false
            if (selection.errorText === "") {
                selection.manualText = "192.168.1.20/api"
                selection.connectTyped()
            }
            return selection.errorText !== ""
        }
        }
        return true
    }

    Timer {
        running: page.Window.window !== null && page.Window.window.visible
        interval: 50
        repeat: true
        onTriggered: {
            if (!page.settled())
                return
            stop()
            settle.start()
        }
    }
    Timer { id: settle; interval: 150; onTriggered: page.ready = true }
}
