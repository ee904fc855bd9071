import Pos.Ui

// The shared Icon under the name the issue-date picker still uses.
Icon {}
