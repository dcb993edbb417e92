// The zoom: a magnified part of the display bitmap around the point last
// clicked in the display window, drawn into the zoom bitmap (image/views.h).
// Each display pixel becomes a zoomfactor x zoomfactor block (nearest
// neighbour); the view is the zoom window's client area, zoomviewwidth x
// zoomviewheight.
#pragma once

#include "image/platform.h"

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
// the zoom bitmap and repaints the zoom window. Draws nothing while either
// bitmap lacks the size the zoom needs.
void drawzoom(Platform& p);

// Mouse-up on the display image at (x, y): shows the zoom centred there.
void Image1MouseUp(Platform& p, int x, int y);

// The zoom window's spin edit changed to value: takes it as the factor (a
// value below 1 counts as 1, above 99 as 99) and redraws around the same point.
void SpinEdit1Change(Platform& p, int value);

}  // namespace orvik
