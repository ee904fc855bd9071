import Pos.Ui

// The shared Icon under the name the scanner and branch screens still use.
Icon {}
