/*
 * Draws the icon afresh at six sizes, from 16 to 256 pixels, instead of scaling one picture, each
 * with a rounded background and a centred symbol.
 */
#include "platform/linux/qt/app_icon.hpp"

#include <QPainter>
#include <QPixmap>

#include "platform/linux/qt/symbols.hpp"

namespace velmora::linux_platform {

QIcon applicationIcon() {
    // Fractions keep the proportions at each size: the corner radius is 56 at side 256 and 3.5 at
    // side 16.
    constexpr double kCorner = 56.0 / 256;   // of the side
    constexpr double kSymbol = 160.0 / 256;  // of the side
    const QColor background(0x1c, 0x1c, 0x1e);
    QIcon icon;
    SymbolLibrary symbols;
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(0, 0, side, side), kCorner * side, kCorner * side);
        const SymbolShape* rays = symbols.shape("cursorarrow.rays", {kSymbol * side, FontWeight::medium});
        painter.translate((side - rays->size.width()) / 2, (side - rays->size.height()) / 2);
        painter.fillPath(rays->outline, Qt::white);
        // The painter lets go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace velmora::linux_platform
