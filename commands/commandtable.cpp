#include "commands/commandtable.h"

#include <array>

#include "commands/altinterp.h"
#include "commands/auto.h"
#include "commands/colorman.h"
#include "commands/coral.h"
#include "commands/diagnostics.h"
#include "commands/dump.h"
#include "commands/hqinterp.h"
#include "commands/open.h"
#include "commands/passes.h"
#include "commands/preview.h"
#include "commands/ratiomatrix.h"
#include "commands/saves.h"
#include "commands/testpattern.h"
#include "commands/transfers.h"

namespace orvik {

namespace {

using namespace data;

// A handler's name and the handler, from one spelling.
#define HANDLER(h) #h, h

constexpr Place button = Place::button, spinedit = Place::spinedit, menuitem = Place::menuitem;

// The preview every pass ends with reads the colour plane and the spin edits.
constexpr unsigned rgbpreview = rgb | spins;

// {place, menu, object name, caption, handler name, handler, --steps name,
//  --transfer name, AUTO's caption, tooltip, reads, writes}
constexpr std::array rows = {
    // The plane commands orvik-develop runs as steps, in the order it lists them.
    Command{button, nullptr, "greenedge", "greenedge", HANDLER(greenedgeClick), "greenedge", nullptr,
            "Building edge profile", "the edge profile", ccd | rgbpreview, pair | preview},
    Command{button, nullptr, "Button6", "copy greens", HANDLER(Button6Click), "copygreens", nullptr,
            "Copying green layer", "the green samples into a cleared colour plane", ccd | rgbpreview,
            rgb | preview},
    Command{button, nullptr, "newgreen", "newgreen", HANDLER(newgreenClick), "newgreen", nullptr,
            "Impoving green layer", "edge-steered greens at the red and blue sites", pair | rgbpreview,
            rgb | preview},
    Command{button, nullptr, "CalcRB2", "CalcRB2", HANDLER(CalcRB2Click), "calcrb2", nullptr,
            "interpolation red and blue layer", "edge-steered red and blue", ccd | pair | rgbpreview,
            rgb | ratio | preview},
    Command{button, nullptr, "fixedges", "fixedges", HANDLER(fixedgesClick), "fixedges", nullptr,
            "Reducing artifacts", "artifact reduction at edges", rgb | pair, rgb},
    Command{menuitem, "extras1", "hqinterp1", "HQ interp", HANDLER(hqinterpClick), "hq", nullptr, nullptr,
            "directional reconstruction of all three colours", ccd | rgbpreview, rgb | preview},
    Command{button, nullptr, "Button3", "Simple interp", HANDLER(Button3Click), "simpleinterp", nullptr, nullptr,
            "all three colours by plain means", ccd | rgbpreview, rgb | preview},
    Command{button, nullptr, "Button7", "dumb blend", HANDLER(Button7Click), "dumbblend", nullptr, nullptr,
            "greens at red and blue sites: the plain mean", rgbpreview, rgb | preview},
    Command{button, nullptr, "best3", "best3", HANDLER(best3Click), "best3", nullptr, nullptr,
            "greens at red and blue sites: mean of the closest three", rgbpreview, rgb | log | preview},
    Command{button, nullptr, "wait1", "wait1", HANDLER(wait1Click), "wait1", nullptr, nullptr,
            "greens at red and blue sites: a weighted mean", rgbpreview, rgb | preview},
    Command{button, nullptr, "calcRB", "calc RB mtrx", HANDLER(calcRBClick), "calcrb", nullptr, nullptr,
            "stores the red/green and blue/green ratios", rgb, ratio},
    Command{button, nullptr, "FIXRB", "FIXRB", HANDLER(FIXRBClick), "fixrb", nullptr, nullptr,
            "red and blue from green and the stored ratios", ratio | rgbpreview, rgb | preview},
    Command{button, nullptr, "shwrbmtr", "show rb mtr", HANDLER(shwrbmtrClick), "showrbmtr", nullptr, nullptr,
            "the stored ratios as colours", ratio | rgbpreview, rgb | preview},
    Command{button, nullptr, "colorcoral", "colorcoral", HANDLER(colorcoralClick), "colorcoral", nullptr, nullptr,
            "coral offsets; clears the colour plane", ccd | spins, rgb | pair | display},
    Command{button, nullptr, "Colorcor2", "Colorcor2", HANDLER(Colorcor2Click), "colorcor2", nullptr, nullptr,
            "line-edge offsets; clears the colour plane", ccd | spins, rgb | pair | preview},
    Command{button, nullptr, "showcoral", "showcoral", HANDLER(showcoralClick), "showcoral", nullptr, nullptr,
            "the offsets in false colour, into the display image", pair, rgb | display},
    Command{button, nullptr, "Coralstrip", "Coralstrip", HANDLER(CoralstripClick), "coralstrip", nullptr, nullptr,
            "the same in bands of eight rows", pair, rgb | display},
    Command{button, nullptr, "Button1", "Add Bayer", HANDLER(Button1Click), "addbayer", nullptr, nullptr,
            "the mosaic mask over the display image", display, display},
    Command{button, nullptr, "Button5", "addstripe", HANDLER(Button5Click), "addstripe", nullptr, nullptr,
            "the mask in bands of eight rows", display, display},
    Command{button, nullptr, "addpat", "add test pat", HANDLER(addpatClick), "addpat", nullptr, nullptr,
            "a test pattern into the sensor plane", 0, ccd},

    // The renderings into the display image, orvik-develop's transfers.
    Command{button, nullptr, "Colorman", "Colorman", HANDLER(ColormanClick), nullptr, "colorman", nullptr,
            "the preview's whole colour pipeline", rgb | spins, display},
    Command{button, nullptr, "Button2", "RGB>display", HANDLER(Button2Click), nullptr, "rgb", nullptr,
            "gains, white level and gamma only", rgb | spins, display},
    Command{button, nullptr, "Button8", "Green>disp", HANDLER(Button8Click), nullptr, "green", nullptr,
            "the green layer alone", rgb | spins, display},
    Command{button, nullptr, "Button4", "BW>disp;", HANDLER(Button4Click), nullptr, "bw", nullptr,
            "the sensor plane as grey", ccd, display},

    // The rest of the main window.
    Command{button, nullptr, "AUTO", "AUTO", HANDLER(AUTOClick), nullptr, nullptr, nullptr, "",
            file | spins, ccd | rgb | ratio | pair | log | preview},
    Command{button, nullptr, "preview", "preview", HANDLER(previewClick), nullptr, nullptr, nullptr, "",
            rgbpreview, preview},
    // Spinblack shares the handler of Spinwhite.
    Command{spinedit, nullptr, "Spinred", "", HANDLER(SpinredChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spingreen", "", HANDLER(SpingreenChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinblue", "", HANDLER(SpinblueChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spingamma", "", HANDLER(SpingammaChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "SpinSata", "", HANDLER(SpinSataChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinsatb", "", HANDLER(SpinsatbChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinwhite", "", HANDLER(SpinwhiteChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinblack", "", HANDLER(SpinwhiteChange), nullptr, nullptr, nullptr, "", rgbpreview,
            preview},
    Command{menuitem, "File1", "open1", "open", HANDLER(open1Click), nullptr, nullptr, nullptr, "", file,
            ccd | log | preview},
    Command{menuitem, "File1", "save1", "savejpg", HANDLER(save1Click), nullptr, nullptr, nullptr, "", display, file},
    Command{menuitem, "File1", "savetiff1", "savetiff", HANDLER(savetiff1Click), nullptr, nullptr, nullptr, "",
            display, file},
    Command{menuitem, "File1", "savedecoded1", "savedecoded", HANDLER(savedecoded1Click), nullptr, nullptr, nullptr,
            "", ccd, file},
    Command{menuitem, "debug1", "testcolor1", "testcolor", HANDLER(testcolor1Click), nullptr, nullptr, nullptr, "",
            spins, log},
    Command{menuitem, "debug1", "showgamlin1", "showgamlin", HANDLER(showgamlin1Click), nullptr, nullptr, nullptr,
            "", 0, 0},
    Command{menuitem, "debug1", "showknee1", "showknee", HANDLER(showknee1Click), nullptr, nullptr, nullptr, "", 0,
            0},

    // The zoom window's menu; its handler keeps the name the window gives it.
    Command{Place::zoommenu, nullptr, "savetiff1", "save tiff", "savetiff1Click", zoomsavetiff1Click, nullptr,
            nullptr, nullptr, "", zoom, file},
};

#undef HANDLER

constexpr std::array<Menu, 3> menubar = {{{"File1", "File"}, {"debug1", "debug"}, {"extras1", "extras"}}};

}  // namespace

std::span<const Command> commandtable() { return rows; }

const Command* findcommand(Place place, std::string_view name) {
  for (const Command& c : rows)
    if (c.place == place && name == c.name) return &c;
  return nullptr;
}

std::span<const Menu> menus() { return menubar; }

}  // namespace orvik
