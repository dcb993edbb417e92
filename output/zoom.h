// The zoom: a magnified part of the display bitmap around the point last
// clicked in the display window, drawn into the zoom bitmap (image/views.h).
// Each display pixel becomes a zoomfactor x zoomfactor block (nearest
// neighbour); the view is the zoom window's client area, zoomviewwidth x
// zoomviewheight.
#pragma once

namespace orvik {

// Zoom state, all 0 at start.
extern int zoomx, zoomy;       // display pixel of the last mouse-up
extern int zoomleft, zoomtop;  // display column and row at the view's top-left

// The factor the zoom works with: zoomfactor limited to 1..99, so a factor
// that was never set (0) or set out of range can neither divide by zero nor
// reach outside the image.
int zoomfactorused();

// zoomleft, zoomtop for zoomx, zoomy: centred, then kept inside the image.
// Near the right and bottom edges the correction counts the partly visible
// block too (view size / factor rounded up), so every view pixel shows a
// display pixel; away from those edges it is the plain centring.
void placezoom();

// Copies the magnified part of the display bitmap into the top-left view of
// the zoom bitmap. Draws nothing and returns false while either bitmap lacks
// the size the zoom needs.
bool drawzoomview();

// Takes value as the factor: a value below 1 counts as 1, above 99 as 99.
void setzoomfactor(int value);

}  // namespace orvik
