#pragma once
// The program's own icons, drawn as SVG and kept in the Qt resource file. The numbers are those
// of the icon resources the dialog's layout refers to.
#include <QIcon>

namespace quorvel::app {

enum class IconId {
    MoveDown = 143,
    MoveUp = 144,
    MoveFirst = 145,
    MoveLast = 146,
    BrowseFolder = 150,
    AddFolder = 155,
    SortDescending = 159,
    SortAscending = 160,
    AddFiles = 165,
    Remove = 166,
    Clear = 167,
    Build = 168,
    App = 134,
};

// The icon rendered crisply at 16 and 32 pixels and their usual high-density multiples.
QIcon LoadIcon(IconId id);

// Resource path of the SVG drawing, for installing and for tests.
QString IconResourcePath(IconId id);

}  // namespace quorvel::app
