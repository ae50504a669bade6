/*
 * Renders the program's SVG drawings from the Qt resources into icons. LoadIcon gets the drawing's
 * path from IconResourcePath and paints it once for each size; a drawing that cannot be loaded
 * gives an icon without pixmaps.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <mutex>

// The resource initialiser lives in the global namespace and must be called from there.
static void InitQuorvelResources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel::app {

QString IconResourcePath(IconId id) {
    switch (id) {
        case IconId::MoveDown: return ":/icons/move-down.svg";
        case IconId::MoveUp: return ":/icons/move-up.svg";
        case IconId::MoveFirst: return ":/icons/move-first.svg";
        case IconId::MoveLast: return ":/icons/move-last.svg";
        case IconId::BrowseFolder: return ":/icons/browse-folder.svg";
        case IconId::AddFolder: return ":/icons/add-folder.svg";
        case IconId::SortDescending: return ":/icons/sort-descending.svg";
        case IconId::SortAscending: return ":/icons/sort-ascending.svg";
        case IconId::AddFiles: return ":/icons/add-files.svg";
        case IconId::Remove: return ":/icons/remove.svg";
        case IconId::Clear: return ":/icons/clear.svg";
        case IconId::Build: return ":/icons/build-pdf.svg";
        case IconId::App: return ":/icons/quorvel.svg";
    }
    // With no default case above, a compiler that checks switches can point out an IconId added
    // without a path.
    return QString();
}

QIcon LoadIcon(IconId id) {
    // The resources must be registered before a path in them is opened; threads calling at the
    // same time wait here until that is done.
    static std::once_flag once;
    std::call_once(once, InitQuorvelResources);

    QSvgRenderer renderer(IconResourcePath(id));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        // A new pixmap's pixels are uninitialised, so the parts the drawing leaves bare must be
        // cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quorvel::app
