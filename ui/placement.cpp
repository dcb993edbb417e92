#include "ui/placement.h"

#include <algorithm>

namespace orvik::ui {

namespace {

// A display window smaller than this in either direction is of little use;
// it then shares room with the zoom instead.
constexpr int displayminimum = 200;

// r moved (not resized, unless it is larger) to lie inside area.
QRect inside(QRect r, const QRect& area) {
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
  r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
  return r;
}

// The room's top-left corner with its size, at most `most`, and (room or
// not) at least the minimum.
QRect sized(const QRect& room, QSize most) {
  const QSize least = QSize(displayminimum, displayminimum).boundedTo(most);
  return QRect(room.topLeft(), room.size().boundedTo(most).expandedTo(least));
}

// Whether the display, kept clear of the zoom, still gets most of what it
// would get sharing room with it: `clear` and `shared` are the lengths the
// display gets along the side the two compete for, `need` the length of the
// whole image there.
bool keepsclear(int clear, int shared, int need) { return clear >= std::min(need, shared * 3 / 4); }

// The zoom moved into the room's far corner, unless it would lie over the
// preview there.
QRect farcorner(const QRect& zoom, const QRect& room, const QRect& preview) {
  QRect r = zoom;
  r.moveBottomRight(room.bottomRight());
  return r.intersects(preview) ? zoom : r;
}

}  // namespace

ViewerPlaces placeviewers(const QRect& main, const QRect& available, QSize preview, QSize zoom,
                          QSize display) {
  const QRect right(QPoint(main.right() + 1, available.top()), available.bottomRight());
  const QRect below(QPoint(available.left(), main.bottom() + 1), available.bottomRight());
  // To the right when the preview fits there (or when below has even less).
  const bool column = right.width() >= preview.width() || right.width() >= below.height();
  const QRect room = column ? right : below;

  // The preview first, in the room's corner: it is the live view while the
  // spin edits change. The display takes the rest of the room, clear of the
  // zoom where that costs it little; else the zoom (shown only once the
  // display is clicked) lies over the display's far corner, away from its
  // view bar and the preview.
  ViewerPlaces p;
  p.preview = QRect(room.topLeft(), preview);
  if (column) {
    // The zoom beside the preview when both fit across, else under it.
    const bool across = room.width() >= preview.width() + zoom.width();
    p.zoom = QRect(across ? p.preview.topRight() + QPoint(1, 0) : p.preview.bottomLeft() + QPoint(0, 1),
                   zoom);
    const QRect shared(QPoint(room.left(), p.preview.bottom() + 1), room.bottomRight());
    const QRect clear(QPoint(room.left(), std::max(p.preview.bottom(), p.zoom.bottom()) + 1),
                      room.bottomRight());
    if (keepsclear(clear.height(), shared.height(), display.height())) {
      p.display = sized(clear, display);
    } else {
      p.display = sized(shared, display);
      p.zoom = farcorner(p.zoom, room, p.preview);
    }
  } else {
    // A row: preview, zoom, then the display in what is left to the right.
    p.zoom = QRect(p.preview.topRight() + QPoint(1, 0), zoom);
    const QRect shared(QPoint(p.preview.right() + 1, room.top()), room.bottomRight());
    const QRect clear(QPoint(p.zoom.right() + 1, room.top()), room.bottomRight());
    if (keepsclear(clear.width(), shared.width(), display.width())) {
      p.display = sized(clear, display);
    } else {
      p.display = sized(shared, display);
      p.zoom = farcorner(p.zoom, room, p.preview);
    }
  }
  p.preview = inside(p.preview, available);
  p.zoom = inside(p.zoom, available);
  p.display = inside(p.display, available);
  return p;
}

}  // namespace orvik::ui
