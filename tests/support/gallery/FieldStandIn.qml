import QtQuick

// A stand-in for one text field of a form (FormField): its text and the
// error shown under it.
QtObject {
    property string text: ""
    property string error: ""
}
