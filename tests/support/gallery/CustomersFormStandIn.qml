import QtQuick

// A stand-in for the cart's customer form controller ("pos_inline") with
// what the form body reads, for the gallery's pictures.
QtObject {
    property var customers: []
    property QtObject form: QtObject {
        property var identityDocumentTypes: [
            { id: "0", description: "Doc.trib.no.dom.sin.ruc" },
            { id: "1", description: "DNI" },
            { id: "4", description: "CE" },
            { id: "6", description: "RUC" },
            { id: "7", description: "Pasaporte" },
        ]
        property var personTypes: [{ id: 1, description: "Mayorista" }, { id: 2, description: "Minorista" }]
        property string selectedDocumentTypeId: "1"
        property int selectedPersonTypeId: 2
        property int requiredDigits: 8
        property string lookupServiceName: "RENIEC"
        property string remainingDigitsMessage: "Faltan 4 dígitos"
        property bool isEditing: false
        property bool isOptionalExpanded: false
        property FieldStandIn number: FieldStandIn { text: "4123" }
        property FieldStandIn name: FieldStandIn {}
        property FieldStandIn tradeName: FieldStandIn {}
        property FieldStandIn address: FieldStandIn {}
        property FieldStandIn telephone: FieldStandIn {}
        property FieldStandIn email: FieldStandIn {}
        property string documentTypeError: ""
        property string personTypeError: ""

        function searchDocumentNumber() {}
    }
    property bool isSaving: false
    property bool isLoading: false

    function clearForm() {}
    function submit(onSuccess) {}
}
