// Where the viewer windows appear: beside the main window (to its right,
// else below it), inside the screen's available area and, where the screen
// has the room, never over the main window nor over the preview. Viewers that
// covered the main window's controls took the clicks meant for them. The
// display gets all the room left beside the preview, up to the whole image;
// the zoom keeps clear of it too unless that would make the display small.
#pragma once

#include <QRect>
#include <QSize>

namespace orvik::ui {

// Frame rectangles (title bar and border included) of the three viewers.
struct ViewerPlaces {
  QRect preview, zoom, display;
};

// main: the main window's frame; available: the screen's available area;
// preview and zoom: the frame sizes of those windows; display: the frame size
// that would show the whole image. The display gets the room that is left,
// up to that size; the preview and zoom keep their sizes.
ViewerPlaces placeviewers(const QRect& main, const QRect& available, QSize preview, QSize zoom,
                          QSize display);

}  // namespace orvik::ui
