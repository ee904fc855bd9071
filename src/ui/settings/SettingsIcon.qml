import QtQuick
import Pos.Ui

// Kept for views that still name it: the one line icon, `Icon`.
Icon {}
