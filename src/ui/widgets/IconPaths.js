.pragma library

// The line icons of Icon.qml: one entry per icon, its strokes (s) and fills
// (f) as SVG path data on a 24 x 24 grid. A library, so the table is built
// once for the whole application rather than once for every icon drawn.
var paths = {
    // General.
    "close": { s: ["M6 6L18 18", "M18 6L6 18"] },
    "search": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5"] },
    "plus": { s: ["M12 5L12 19", "M5 12L19 12"] },
    "add-circle": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 8v8", "M8 12h8"] },
    "check": { s: ["M5 12.5l4.5 4.5L19 7.5"] },
    "check-circle": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M7.5 12.5L10.5 15.5L16.5 9.5"] },
    "error": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7L12 13"], f: ["M11 15.5h2v2h-2z"] },
    "warning": { s: ["M12 3L22 20L2 20z", "M12 9L12 14"], f: ["M11 16h2v2h-2z"] },
    "info": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 11L12 17"], f: ["M11 7h2v2h-2z"] },
    "help": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7"], f: ["M11.1 16h1.8v1.8h-1.8z"] },
    "keyboard": { s: ["M3 6h18v12h-18z", "M8 15L16 15"], f: ["M6 8.5h2v2h-2z", "M9.5 8.5h2v2h-2z", "M13 8.5h2v2h-2z", "M16.5 8.5h2v2h-2z"] },
    "backspace": { s: ["M8 5h13v14h-13l-6-7z", "M11 9L17 15", "M17 9L11 15"] },
    "barcode": { s: ["M4 6v12", "M7.5 6v12", "M11 6v12", "M13.5 6v12", "M17 6v12", "M20 6v12"] },
    "more": { f: ["M10.5 4h3v3h-3z", "M10.5 10.5h3v3h-3z", "M10.5 17h3v3h-3z"] },
    "refresh": { s: ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4h-4"] },
    "filter": { s: ["M4 5h16l-6 8v6l-4-2v-4z"] },
    "clear": { s: ["M4 5h16l-6 8v6l-4-2v-4z", "M16 15l5 5", "M21 15l-5 5"] },
    "save": { s: ["M5 4h11l3 3v13h-14z", "M8 4v5h7v-5", "M8 20v-6h8v6"] },
    "edit": { s: ["M4 20h4L19 9l-4-4L4 16z", "M13.5 6.5l4 4"] },
    "delete": { s: ["M5 7h14", "M10 4h4", "M7 7l1 13h8l1-13", "M10 11v6", "M14 11v6"] },
    "tag": { s: ["M3 12V4h8l10 10l-8 8z", "M7.5 6.5a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z"] },
    "eye": { s: ["M2 12c3-5 6.5-7 10-7s7 2 10 7c-3 5-6.5 7-10 7s-7-2-10-7z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z"] },
    "share": { s: ["M18 3a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M6 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M18 16a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z", "M8.2 10.8l7.6-4.4", "M8.2 13.2l7.6 4.4"] },
    "print": { s: ["M7 8V3h10v5", "M5 8h14a2 2 0 0 1 2 2v6h-4", "M7 16H3v-6a2 2 0 0 1 2-2", "M7 13h10v8h-10z"] },
    "price-change": { s: ["M3 5h18v14h-18z", "M14.5 9c-.4-.8-1.3-1.3-2.4-1.3c-1.5 0-2.4.8-2.4 1.8c0 2.5 5 1.4 5 4.1c0 1.1-1.1 1.9-2.6 1.9c-1.2 0-2.2-.6-2.6-1.5", "M12 6.5v1.2", "M12 16.3v1.2"] },

    // Arrows and chevrons.
    "chevron-left": { s: ["M15 5L8 12L15 19"] },
    "chevron-right": { s: ["M9 5L16 12L9 19"] },
    "chevron-up": { s: ["M5 15L12 8L19 15"] },
    "arrow-down": { s: ["M7 10L12 15L17 10"] },
    "collapse": { s: ["M7 15l5-5l5 5"] },
    "arrow-up": { s: ["M12 19V5", "M6 11l6-6l6 6"] },
    "arrow-left": { s: ["M19 12H5", "M11 6l-6 6l6 6"] },

    // People, dates and documents.
    "person": { s: ["M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M4 21c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"] },
    "people": { s: ["M9 5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2 20c0-3.5 3-5.5 7-5.5s7 2 7 5.5", "M16 5.2a3.3 3.3 0 0 1 0 6.6", "M18.5 14.8c2.1.6 3.5 2.4 3.5 5.2"] },
    "calendar": { s: ["M4 5h16v15h-16z", "M4 9.5L20 9.5", "M8 3L8 7", "M16 3L16 7"] },
    "clock": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7v5l3 2"] },
    "grid": { s: ["M4 4h7v7h-7z", "M13 4h7v7h-7z", "M4 13h7v7h-7z", "M13 13h7v7h-7z"] },
    "list": { s: ["M9 6h11", "M9 12h11", "M9 18h11"], f: ["M3.5 5h2.5v2.5h-2.5z", "M3.5 11h2.5v2.5h-2.5z", "M3.5 17h2.5v2.5h-2.5z"] },
    "inbox": { s: ["M3 13L6 5h12l3 8v6h-18z", "M3 13h5l1.5 2.5h5l1.5-2.5h5"] },
    "receipt": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 8h6", "M9 12h6"] },
    "receipt-long": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 7h6", "M9 10.5h6", "M9 14h4"] },
    "request-quote": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4", "M13.8 10.2c-.3-.6-1-1-1.8-1c-1.1 0-1.8.6-1.8 1.3c0 1.9 3.7 1.1 3.7 3.1c0 .8-.8 1.4-1.9 1.4c-.9 0-1.6-.4-1.9-1.1", "M12 8v1.2", "M12 15v1.2"] },
    "pdf": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4"], f: ["M8 12h8v1.6h-8z", "M8 15.5h6v1.6h-6z"] },
    "description": { s: ["M6 3h9l4 4v14h-13z", "M15 3v4h4", "M9 12h6", "M9 16h6"] },
    "cart": { s: ["M3 4h2.5l2.2 11h10.3l2-8H6.5", "M9 18.5a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z", "M17 18.5a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z"] },

    // Synchronisation.
    "cloud": { s: ["M7 18h10a4 4 0 0 0 .5-8a6 6 0 0 0-11.5 1.5a3.3 3.3 0 0 0 1 6.5z"] },
    "cloud-done": { s: ["M7 18h10a4 4 0 0 0 .5-8a6 6 0 0 0-11.5 1.5a3.3 3.3 0 0 0 1 6.5z", "M9.5 13.5l2 2l3.5-3.5"] },
    "cloud-upload": { s: ["M7 18h10a4 4 0 0 0 .5-8a6 6 0 0 0-11.5 1.5a3.3 3.3 0 0 0 1 6.5z", "M12 16v-5", "M9.8 13l2.2-2.2l2.2 2.2"] },
    "sync-problem": { s: ["M19 12a7 7 0 0 1-11.9 5", "M5 12a7 7 0 0 1 11.9-5", "M17 3v4h-4", "M7 21v-4h4", "M12 8v4"], f: ["M11.1 14h1.8v1.8h-1.8z"] },
    "delete-sweep": { s: ["M4 7h9", "M6 7v12h5v-12", "M7.5 4h2", "M15 9h6", "M15 13h5", "M15 17h4"] },

    // Settings: sections, printers and their connections, server and maintenance.
    "printer": { s: ["M7 9V3h10v6", "M5 17H3v-8h18v8h-2", "M7 14h10v7H7z"] },
    "search-off": { s: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M15.5 15.5L20.5 20.5", "M3 3L21 21"] },
    "wifi": { s: ["M2 9a15 15 0 0 1 20 0", "M5 12.5a10 10 0 0 1 14 0", "M8.5 16a5 5 0 0 1 7 0"], f: ["M11 18.5h2v2h-2z"] },
    "usb": { s: ["M12 3L12 19", "M9 6L12 3L15 6", "M12 14L7 11V8", "M12 11L17 9V7"], f: ["M10.5 19h3v3h-3z"] },
    "bluetooth": { s: ["M7 7L17 17L12 22V2L17 7L7 17"] },
    "bluetooth-audio": { s: ["M5 7L15 17L10 22V2L15 7L5 17", "M18 9a4 4 0 0 1 0 6"] },
    "cancel": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9 9L15 15", "M15 9L9 15"] },
    "chevron-down": { s: ["M5 9L12 16L19 9"] },
    "update": { s: ["M20 12a8 8 0 1 1-2.3-5.7", "M20 4v5h-5"] },
    "rocket": { s: ["M12 2c4 3 5 8 3 13H9C7 10 8 5 12 2z", "M9 15l-3 3", "M15 15l3 3", "M10 20h4"], f: ["M11 7h2v2h-2z"] },
    "email": { s: ["M3 5h18v14H3z", "M3 6l9 7l9-7"] },
    "play": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z"], f: ["M10 8L16 12L10 16z"] },
    "stop": { s: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z"], f: ["M9 9h6v6H9z"] },
    "qr": { s: ["M3 3h7v7H3z", "M14 3h7v7h-7z", "M3 14h7v7H3z", "M14 14h3v3", "M21 14v7h-4", "M14 21v-3"] },
    "trash": { s: ["M4 6h16", "M9 6V3h6v3", "M6 6l1 15h10l1-15", "M10 10v7", "M14 10v7"] },
    "logs": { s: ["M6 3h9l4 4v14H6z", "M15 3v4h4", "M9 12h7", "M9 16h7"] },
    "copy": { s: ["M9 9h11v11H9z", "M5 15H4V4h11v1"] },
    "download": { s: ["M12 3v12", "M7 10l5 5l5-5", "M4 20h16"] },
    "add": { s: ["M12 5L12 19", "M5 12L19 12"] },
    "sync": { s: ["M20 12a8 8 0 0 1-14 5.3", "M4 12a8 8 0 0 1 14-5.3", "M18 3v4h-4", "M6 21v-4h4"] },

    // Documents: payments, card and cancelled payment.
    "payments": { s: ["M3 7h15v10h-15z", "M6 4h15v10", "M10.5 10a1.8 1.8 0 1 0 0 4a1.8 1.8 0 1 0 0-4z"] },
    "credit-card": { s: ["M3 6h18v12h-18z", "M3 10h18", "M6 14.5h4"] },
    "money-off": { s: ["M15 7.5c-.6-1.2-1.8-2-3.3-2c-2 0-3.2 1.1-3.2 2.6c0 3.6 7 2 7 5.8c0 1.6-1.5 2.8-3.6 2.8c-1.7 0-3-.8-3.6-2.2", "M12 3v2.5", "M12 16.7v2.8", "M4 4l16 16"] },

    // Cash sessions: register, report chart, cash, wallets, lock, state dot.
    "filter-list": { s: ["M4 6h16", "M7 12h10", "M10 18h4"] },
    "register": { s: ["M4 11h16v9h-16z", "M6 11l1.5-5h9l1.5 5", "M9 3h6v3h-6z", "M8 15h2", "M14 15h2"] },
    "bar-chart": { s: ["M4 20h16", "M7 16v-5", "M12 16v-9", "M17 16v-3"] },
    "money": { s: ["M2 6h20v12h-20z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M5 9v6", "M19 9v6"] },
    "phone": { s: ["M5 3h4l2 5l-2.5 1.5a11 11 0 0 0 6 6l1.5-2.5l5 2v4a2 2 0 0 1-2 2a16 16 0 0 1-16-16a2 2 0 0 1 2-2z"] },
    "mobile": { s: ["M7 2h10v20h-10z", "M11 18h2"] },
    "lock": { s: ["M5 11h14v10h-14z", "M8 11V7a4 4 0 0 1 8 0v4"] },
    "dot": { f: ["M12 7a5 5 0 1 0 0 10a5 5 0 1 0 0-10z"] },

    // Categories.
    "category": { s: ["M4 4h7v7h-7z", "M13 4h7v7h-7z", "M4 13h7v7h-7z", "M16.5 13a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },

    // Products: box, scanner, camera and pictures; quantity and price of
    // the product dialog.
    "box": { s: ["M3 7.5L12 3L21 7.5L21 16.5L12 21L3 16.5z", "M3 7.5L12 12L21 7.5", "M12 12L12 21"] },
    "scan": { s: ["M3 8V4h4", "M17 4h4v4", "M21 16v4h-4", "M7 20H3v-4", "M7 8v8", "M10 8v8", "M13 8v8", "M17 8v8"] },
    "camera": { s: ["M3 8h4l2-3h6l2 3h4v11H3z", "M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
    "pictures": { s: ["M3 5h18v14H3z", "M3 16l5-5l4 4l3-3l6 6"], f: ["M15 7.5h2.5v2.5H15z"] },
    "add-photo": { s: ["M3 8h4l2-3h5", "M21 12v7H3V8", "M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M19 2v6", "M16 5h6"] },
    "quantity": { s: ["M8 4L8 20", "M4 8L8 4L12 8", "M16 20L16 4", "M12 16L16 20L20 16"] },
    "price": { s: ["M3 12L12 3h8v8l-9 9z", "M15.5 7.5a1 1 0 1 0 1 1"] },

    // The sale screen.
    "minus": { s: ["M5 12L19 12"] },
    "home": { s: ["M3 11L12 3L21 11", "M5.5 9v11h13v-11", "M10 20v-6h4v6"] },
    "cart-add": { s: ["M2 3h3l2.5 12h11l2.5-8h-15", "M9 19.5a1.2 1.2 0 1 0 0.01 0z", "M17 19.5a1.2 1.2 0 1 0 0.01 0z", "M13 8.5v4", "M11 10.5h4"] },
    "heart": { f: ["M12 20.5L4.2 12.8a4.6 4.6 0 0 1 6.5-6.5L12 7.6l1.3-1.3a4.6 4.6 0 0 1 6.5 6.5z"] },
    "heart-outline": { s: ["M12 20.5L4.2 12.8a4.6 4.6 0 0 1 6.5-6.5L12 7.6l1.3-1.3a4.6 4.6 0 0 1 6.5 6.5z"] },
    "person-search": { s: ["M9 4a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2.5 20c0-3.5 3-6 6.5-6c1 0 2 0.2 2.8 0.6", "M17 13a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M19.2 18.2L21.5 20.5"] },
    "pos": { s: ["M5 3h14v6h-14z", "M4 12h16l1 9h-18z", "M8 15h2", "M14 15h2", "M8 18h8"] },
    // The cart panel.
    "bag": { s: ["M5 8h14l-1 13h-12z", "M9 10V6a3 3 0 0 1 6 0v4"] },
    "person-add": { s: ["M10 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", "M2 21c0-4 4-6 8-6s8 2 8 6", "M19 6L19 12", "M16 9L22 9"] },
    "send": { s: ["M3 20L21 12L3 4L6 12z", "M6 12L13 12"] },
    // Payment.
    "card": { s: ["M2 5h20v14h-20z", "M2 9.5L22 9.5", "M5.5 15L10 15"] },
    "payment": { s: ["M2 7h16v11h-16z", "M5 4h16v11", "M6 13L10 13"] },
    "credit": { s: ["M2 5h20v14h-20z", "M2 9.5L22 9.5", "M15 14L19 14", "M17 12L17 16"] },
    "document": { s: ["M6 2h8l5 5v15h-13z", "M14 2L14 7L19 7", "M9 12h7", "M9 16h7"] },
    // Sign-in, branches and the scanners.
    "server": { s: ["M4 4h16v7h-16z", "M4 13h16v7h-16z"], f: ["M7 6.5h2v2h-2z", "M7 15.5h2v2h-2z"] },
    "eye-off": { s: ["M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M3 3L21 21"] },
    "building": { s: ["M4 21V4h10v17", "M14 9h6v12", "M2 21h20"], f: ["M7 7h2v2h-2z", "M10 7h2v2h-2z", "M7 11h2v2h-2z", "M10 11h2v2h-2z", "M7 15h2v2h-2z", "M10 15h2v2h-2z", "M16 12h2v2h-2z", "M16 16h2v2h-2z"] },
    "settings": { s: ["M12 8.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M12 2v3", "M12 19v3", "M2 12h3", "M19 12h3", "M4.9 4.9l2.1 2.1", "M17 17l2.1 2.1", "M4.9 19.1l2.1-2.1", "M17 7l2.1-2.1"] },
    "desktop": { s: ["M3 4h18v12h-18z", "M8 20h8", "M12 16v4"] },
    "storage": { s: ["M3 4h18v5h-18z", "M3 9.5h18v5h-18z", "M3 15h18v5h-18z"], f: ["M6 5.8h2v1.5h-2z", "M6 11.3h2v1.5h-2z", "M6 16.8h2v1.5h-2z"] },
    "shop": { s: ["M3 9l2-5h14l2 5", "M3 9h18", "M5 9v11h14v-11", "M10 20v-6h4v6"] },
    "pin": { s: ["M12 21s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12z", "M12 7a2 2 0 1 0 0 4a2 2 0 1 0 0-4z"] },
    "flash-on": { s: ["M13 2L5 14h6l-1 8l8-12h-6z"] },
    "flash-off": { s: ["M13 2L5 14h6l-1 8l8-12h-6z", "M3 3L21 21"] },
    "camera-rear": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
    "camera-front": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a2 2 0 1 0 0 4a2 2 0 1 0 0-4z", "M8.5 18c0.5-2 2-3 3.5-3s3 1 3.5 3"] },
    "camera-off": { s: ["M3 7h4l2-3h6l2 3h4v13h-18z", "M12 9.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2 2L22 22"] },
    "back": { s: ["M20 12H5", "M11 6L5 12L11 18"] },
    // The menu and the top bar (the menu entries' own pictures are "menu-" + their asset name).
    "menu-document": { s: ["M6 3h8l4 4v14h-12z", "M14 3v4h4", "M9 12h6", "M9 16h6"] },
    "menu-pos": { s: ["M4 10h16v10h-16z", "M7 10V4h10v6", "M8 14h2", "M14 14h2", "M8 17h8"] },
    "menu-product": { s: ["M3 7l9-4l9 4l-9 4z", "M3 7v10l9 4l9-4V7", "M12 11v10"] },
    "menu-cash": { s: ["M3 6h18v12h-18z", "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M6 9v0", "M18 15v0"] },
    "menu-configuration": { s: ["M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z", "M12 2v3", "M12 19v3", "M2 12h3", "M19 12h3", "M5 5l2 2", "M17 17l2 2", "M19 5l-2 2", "M7 17l-2 2"] },
    "menu-receipt": { s: ["M6 3h12v18l-3-2l-3 2l-3-2l-3 2z", "M9 8h6", "M9 12h6"] },
    "menu-note": { s: ["M5 3h14v18h-14z", "M8 7h8", "M8 11h8", "M8 15h5"] },
    "menu-user": { s: ["M9 4a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z", "M2 20c0-4 3-6 7-6s7 2 7 6", "M16 4.5a3 3 0 0 1 0 6", "M18 14c2.5 0.5 4 2.5 4 6"] },
    "menu-category": { s: ["M4 4h7v7h-7z", "M13 4h7v7h-7z", "M4 13h7v7h-7z", "M16.5 13a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z"] },
    "arrow-back-ios-new": { s: ["M15 4L7 12L15 20"] },
    "wifi-off": { s: ["M2 9a15 15 0 0 1 20 0", "M5 12.5a10 10 0 0 1 14 0", "M8.5 16a5 5 0 0 1 7 0", "M3 3L21 21"], f: ["M11 19h2v2h-2z"] },
    // The update dialogs.
    "system-update": { s: ["M20 12a8 8 0 1 1-2.3-5.6", "M20 4L20 8L16 8", "M12 8L12 15", "M9 12.5L12 15.5L15 12.5"] },
    "logout": { s: ["M10 4h-5v16h5", "M14 8l4 4l-4 4", "M18 12h-10"] },
    "business": { s: ["M4 21V5h9v16", "M13 9h7v12", "M2 21h20", "M7 8h3", "M7 12h3", "M7 16h3", "M16 13h1", "M16 17h1"] },
    // The splash screen's orbit.
    "scanner": { s: ["M3 8V4h4", "M17 4h4v4", "M21 16v4h-4", "M7 20H3v-4", "M6 12L18 12"] },
    "inventory": { s: ["M3 4h18v5H3z", "M5 9v11h14V9", "M10 13h4"] },
    "pos-rounded": { s: ["M6 11h12a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2z", "M8 4h8a1 1 0 0 1 1 1v6H7V5a1 1 0 0 1 1-1z", "M9 16h6"] }
};
