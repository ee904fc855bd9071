import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// Gives the keyboard focus back, when a popup closes, to the item that had
// it when the popup opened (Qt leaves it on the window's content), unless
// something else has taken it in between or that item is gone. Declare one
// inside a dialog that takes the focus: `FocusReturn { popup: root }`.
QtObject {
    id: self

    required property T.Popup popup
    // The item that had the focus when the popup opened.
    property Item previous: null

    function overlay() {
        return popup ? popup.Overlay.overlay : null
    }
    function window() {
        const o = overlay()
        return o ? o.Window.window : null
    }
    function contains(ancestor, item) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }

    property Connections watcher: Connections {
        target: self.popup
        function onAboutToShow() {
            const w = self.window()
            const now = w ? w.activeFocusItem : null
            // The item with the focus as the popup opens (none when the
            // focus is inside the popup already).
            self.previous = now && !self.contains(self.popup.contentItem, now) ? now : null
        }
        function onClosed() {
            const w = self.window()
            const previous = self.previous
            self.previous = null
            if (!w || !previous || !previous.visible || !previous.enabled || previous.Window.window !== w)
                return
            const now = w.activeFocusItem
            // Where Qt leaves the focus on closing: nowhere, the window's
            // content (an ancestor of the item), or the next open dialog.
            const overlay = self.overlay()
            const left = !now || self.contains(now, previous) || self.contains(overlay, now)
            if (left && !(self.contains(overlay, now) && !self.contains(overlay, previous)))
                previous.forceActiveFocus()
        }
    }
}
