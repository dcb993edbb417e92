/*
 * Fills a 16-bit bitmap supplied by the caller, and saves one such rendering through the shared
 * save dialog. The renderings that read spin edits store shared values before they draw, so a
 * 16-bit run also changes gammaval and whitelevel for whatever reads them next.
 */
#include "commands/sixteen.h"

#include "colour/render16.h"
#include "commands/rendersettings.h"
#include "commands/saves.h"
#include "image/planes.h"
#include "output/tiff16.h"
#include "output/transfers16.h"

namespace orvik {

namespace {

// The transfers' reads, in their order, and the shared values they store.
double gainof(Platform& p, Spin s) { return p.spinvalue(s) / 100.0; }
// No black is subtracted here, unlike in readrendersettings: white 900 with black 100 stores 900,
// not 800. gamlin and blacklevel keep their earlier values.
void storeshared(Platform& p) {
  gammaval = p.spinvalue(Spin::gamma) / 100.0;
  whitelevel = p.spinvalue(Spin::white);
}

}  // namespace

void colorman16(Platform& p, Bitmap16& out) {
  const Renderer r(readrendersettings(p, SettingsRead::colorman));
  renderview16(r, out);
}

void rgbtodisplay16(Platform& p, Bitmap16& out) {
  double gains[3];
  gains[redidx] = gainof(p, Spin::red);
  gains[greenidx] = gainof(p, Spin::green);
  gains[blueidx] = gainof(p, Spin::blue);
  storeshared(p);
  drawrgb16(gains, out);
}

void greentodisplay16(Platform& p, Bitmap16& out) {
  const double gain = gainof(p, Spin::green);
  storeshared(p);
  drawgreen16(gain, out);
}

void ccdtodisplay16(Bitmap16& out) { drawccd16(out); }

void render16(const std::string& transfer, Platform& p, Bitmap16& out) {
  if (transfer == "colorman") colorman16(p, out);
  else if (transfer == "rgb") rgbtodisplay16(p, out);
  else if (transfer == "green") greentodisplay16(p, out);
  else if (transfer == "bw") ccdtodisplay16(out);
  else displayto16(out);
}

void savetiff161Click(Platform& p) {
  // Rendering waits until a name is chosen and a replacement agreed, so a cancelled dialog leaves
  // the shared values unchanged.
  savewithdialog(p, tiff16extension, [&](const std::string& name) {
    Bitmap16 image;
    colorman16(p, image);
    return savetiff16(name, image);
  });
}

}  // namespace orvik
