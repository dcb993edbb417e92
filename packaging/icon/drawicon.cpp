// Draws the program's icon at the sizes given and writes
// DIR/NxN/apps/orvik-raw.png for each, the layout of an icon theme.
// The motif is the program's job: a grid of the built-in chart's colour
// patches, the upper left half still a red-green-blue sensor mosaic, the
// lower right half developed to full colour.
//   orvik-icon DIR SIZE...
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

#include "tools/lib/chart.h"

namespace {

QImage drawicon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  const qreal s = size;
  const qreal margin = s / 16;
  QPainterPath tile;
  tile.addRoundedRect(QRectF(margin, margin, s - 2 * margin, s - 2 * margin), s * 0.18, s * 0.18);
  painter.fillPath(tile, QColor(40, 42, 48));
  painter.setClipPath(tile);

  // Fewer, larger cells where a pixel is precious.
  const int cells = size < 32 ? 3 : 4;
  const qreal inset = s * 0.16;
  const qreal cell = (s - 2 * inset) / cells;
  const qreal gap = size < 32 ? 0 : cell * 0.08;
  // The chart's colourful patches, skipping its row of greys.
  const auto& patches = orvik::tools::chartpatches();
  const int picks[16] = {0, 2, 3, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 1, 5};
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < cells; ++row)
    for (int col = 0; col < cells; ++col) {
      const auto& p = patches[picks[row * cells + col]];
      const QRectF r(inset + col * cell + gap / 2, inset + row * cell + gap / 2, cell - gap, cell - gap);
      if (col + row < cells - 1 || (col + row == cells - 1 && col < cells / 2)) {
        // Undeveloped: each site sees one colour, red and blue on one
        // diagonal of the two-by-two cell and green on the other.
        const qreal h = r.width() / 2;
        painter.fillRect(QRectF(r.left(), r.top(), h, h), QColor(p.red, 0, 0));
        painter.fillRect(QRectF(r.left() + h, r.top(), h, h), QColor(0, p.green, 0));
        painter.fillRect(QRectF(r.left(), r.top() + h, h, h), QColor(0, p.green, 0));
        painter.fillRect(QRectF(r.left() + h, r.top() + h, h, h), QColor(0, 0, p.blue));
      } else {
        painter.fillRect(r, QColor(p.red, p.green, p.blue));
      }
    }
  painter.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orvik-icon DIR SIZE...\n");
    return 2;
  }
  for (int k = 2; k < argc; ++k) {
    const int size = std::atoi(argv[k]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "orvik-icon: size %s is not 16..1024\n", argv[k]);
      return 2;
    }
    const QString folder = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
    const QString file = folder + "/orvik-raw.png";
    if (!QDir().mkpath(folder) || !drawicon(size).save(file, "PNG")) {
      std::fprintf(stderr, "orvik-icon: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
