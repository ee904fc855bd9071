pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pos.Ui

// The grid of category tiles of the categories tab: 3 columns on phones,
// 5 on tablets, 7 on desktops (fewer where tiles would be under 104
// pixels), tiles 2.5 times as wide as high, 8 pixels apart. A spinner cell leads while an earlier page loads and closes the
// grid while a later one loads. Pulling down past the top asks for a
// refresh; every move reports the distances to both ends, so the caller
// loads a page as the grid nears one.
Item {
    id: root

    // Category records (each with a `name`); the sale screen's list starts
    // with "Todas". A list of maps, or a model with a `get(row)`.
    property var categories: []
    property bool loadingMore: false
    property bool loadingPrevious: false
    // The highlighted category, matched by its exact name.
    property string selectedName
    // What signals rows reloaded in place (the sale screen's category
    // list): the grid keeps its scroll meanwhile.
    property QtObject rowsSource: null
    // By device class, but never tiles under 104 pixels (a portrait tablet
    // beside its cart), where a name would break inside its words.
    readonly property int columns: Math.max(1, Math.min(Responsive.isPhone ? 3 : (Responsive.isTablet ? 5 : 7),
                                                        Math.floor((width - 8) / 104)))
    readonly property int categoryCount: categories ? (categories.length !== undefined ? categories.length : categories.count) : 0
    readonly property int cellCount: categoryCount + (loadingPrevious ? 1 : 0) + (loadingMore ? 1 : 0)
    readonly property alias view: grid

    signal categoryTapped(var category)
    signal refreshRequested()
    // The scroll position: pixels from the top and from the end.
    signal scrolled(real fromTop, real fromEnd)

    function categoryAt(index) {
        if (!categories)
            return null
        return categories.length !== undefined ? categories[index] : categories.get(index)
    }

    // The category of cell `cell`, or null for a spinner or an empty cell.
    function cellCategory(cell) {
        if (loadingPrevious && cell === 0)
            return null
        if (loadingMore && cell === cellCount - 1)
            return null
        const index = cell - (loadingPrevious ? 1 : 0)
        return index >= 0 && index < categoryCount ? categoryAt(index) : null
    }

    // Moves the grid by `dy` pixels (the controller keeps the place when it
    // adds or drops a page).
    function scrollBy(dy) {
        grid.contentY = Math.max(grid.originY, grid.contentY + dy)
    }
    function scrollToTop() {
        toTop.from = grid.contentY
        toTop.to = grid.originY
        toTop.restart()
    }

    ScrollKeeper { id: keeper; view: grid; source: root.rowsSource }

    NumberAnimation { id: toTop; target: grid; property: "contentY"; duration: 400; easing.type: Easing.OutCubic }

    GridView {
        id: grid
        objectName: "categoryGrid"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        cellWidth: Math.floor(width / root.columns)
        cellHeight: (cellWidth - 8) / 2.5 + 8
        model: root.cellCount
        ScrollBar.vertical: ScrollBar {}

        onDragEnded: if (verticalOvershoot < -70) root.refreshRequested()
        onContentYChanged: if (!toTop.running && !keeper.holding) root.scrolled(contentY - originY, originY + contentHeight - contentY - height)

        delegate: Item {
            id: cell
            required property int index
            readonly property bool spinner: (root.loadingPrevious && index === 0)
                                            || (root.loadingMore && index === root.cellCount - 1)
            readonly property var category: root.cellCategory(index)
            width: grid.cellWidth
            height: grid.cellHeight

            BusyIndicator {
                objectName: "categorySpinner"
                visible: cell.spinner
                running: visible
                anchors.centerIn: parent
                width: 24
                height: 24
            }
            CategoryCard {
                visible: !cell.spinner && cell.category !== null && cell.category !== undefined
                anchors.fill: parent
                anchors.margins: 4
                name: cell.category ? (cell.category.name || "") : ""
                selected: cell.category ? cell.category.name === root.selectedName : false
                onTapped: root.categoryTapped(cell.category)
            }
        }
    }
}
