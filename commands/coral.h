// The coral tools' buttons (kernels in colour/coral.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// Colorcor2's offsets: pairplane from the line-edge code over x 3..2373,
// y 3..1725, every site stored whatever the strength.
void lineedgeoffsets();

// Shows and fronts the display window, writes rgbplane div 4 into the display
// bitmap (every row, or only the rows with bit 3 set), then repaints it.
void plaintodisplay(Platform& p);
void stripetodisplay(Platform& p);

// "colorcoral": clears rgbplane, coral offsets, then the colour transfer
// (a black image, as the plane is clear).
void colorcoralClick(Platform& p);
// "Colorcor2": clears rgbplane, line-edge offsets, then the RGB preview.
void Colorcor2Click(Platform& p);
// "showcoral": the false-colour picture, shown in full.
void showcoralClick(Platform& p);
// "Coralstrip": the same picture in the bands with bit 3 of y set; the other
// bands keep what the display showed.
void CoralstripClick(Platform& p);

}  // namespace orvik
