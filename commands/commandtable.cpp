/*
 * Holds the fixed list of commands and hands it out read-only, so whoever builds controls, runs
 * passes or parses options works from the same rows. Each row ties a control's place and object
 * name to the function that runs it, its texts and the data it reads and writes. Callers either
 * walk the whole list through a span or ask for one row by place and name, then call the handler
 * through the row. Nothing here runs a command or changes state. The order of the rows carries
 * meaning, and a menu item refers to its menu by object name, so the two lists have to agree.
 */
#include "commands/commandtable.h"

#include <array>

#include "commands/altinterp.h"
#include "commands/auto.h"
#include "commands/balance.h"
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
#include "commands/sixteen.h"
#include "commands/testpattern.h"
#include "commands/transfers.h"

namespace orvik {

namespace {

using namespace data;

// A handler's name and the handler, from one spelling.
#define HANDLER(h) #h, h

// Short names for the places that many rows use; the single zoom row spells its place out. The
// rows are filled by position, and HANDLER supplies two of the values, so a dropped nullptr shifts
// all that follow. The compiler may accept that: in the addpat row, losing one nullptr would make
// the tooltip the progress caption, turn the 0 meant for reads into a null tooltip, put ccd into
// reads and leave writes at 0. AUTO would then run the test pattern, as a progress caption is what
// selects its passes.
constexpr Place button = Place::button, spinedit = Place::spinedit, menuitem = Place::menuitem;

// The preview every pass ends with reads the colour plane and the spin edits.
constexpr unsigned rgbpreview = rgb | spins;

// {place, menu, object name, caption, handler name, handler, --steps name,
//  --transfer name, AUTO's caption, tooltip, reads, writes}
constexpr std::array rows = {
    // The plane commands orvik-develop runs as steps, in the order it lists them.
    Command{button, nullptr, "greenedge", "greenedge", HANDLER(greenedgeClick), "greenedge", nullptr,
            "Building edge profile", "Edge profile: horizontal and vertical edge codes of every site from the sensor plane; previews", ccd | rgbpreview, pair | preview},
    Command{button, nullptr, "Button6", "copy greens", HANDLER(Button6Click), "copygreens", nullptr,
            "Copying green layer", "Clears the colour plane and copies every green sensor sample into it; previews", ccd | rgbpreview,
            rgb | preview},
    Command{button, nullptr, "newgreen", "newgreen", HANDLER(newgreenClick), "newgreen", nullptr,
            "Impoving green layer", "Fills green at the red and blue sites from their four green neighbours, along the edges; previews", pair | rgbpreview,
            rgb | preview},
    Command{button, nullptr, "CalcRB2", "CalcRB2", HANDLER(CalcRB2Click), "calcrb2", nullptr,
            "interpolation red and blue layer", "Fills red and blue at every site from samples of the same colour, along the edges, and stores the ratios; previews", ccd | pair | rgbpreview,
            rgb | ratio | preview},
    Command{button, nullptr, "fixedges", "fixedges", HANDLER(fixedgesClick), "fixedges", nullptr,
            "Reducing artifacts", "Reduces colour fringes: sites at an edge take the hue of a site behind it, keeping their brightness", rgb | pair, rgb},
    Command{menuitem, "extras1", "hqinterp1", "HQ interp", HANDLER(hqinterpClick), "hq", nullptr, nullptr,
            "Added reconstruction: all three colours from the sensor plane by directional filtering (sharper, fewer fringes); previews", ccd | rgbpreview, rgb | preview},
    Command{button, nullptr, "Button3", "Simple interp", HANDLER(Button3Click), "simpleinterp", nullptr, nullptr,
            "Builds the whole colour plane from the sensor plane with plain four-neighbour means; previews", ccd | rgbpreview, rgb | preview},
    Command{button, nullptr, "Button7", "dumb blend", HANDLER(Button7Click), "dumbblend", nullptr, nullptr,
            "Recomputes green at red and blue sites as the plain mean of its four green neighbours; previews", rgbpreview, rgb | preview},
    Command{button, nullptr, "best3", "best3", HANDLER(best3Click), "best3", nullptr, nullptr,
            "Recomputes green at red and blue sites from the three neighbours closest to their mean; previews", rgbpreview, rgb | log | preview},
    Command{button, nullptr, "wait1", "wait1", HANDLER(wait1Click), "wait1", nullptr, nullptr,
            "Recomputes green at red and blue sites, neighbours weighted by their distance from the mean; previews", rgbpreview, rgb | preview},
    Command{button, nullptr, "calcRB", "calc RB mtrx", HANDLER(calcRBClick), "calcrb", nullptr, nullptr,
            "Stores the red/green and blue/green ratios of every site of the colour plane", rgb, ratio},
    Command{button, nullptr, "FIXRB", "FIXRB", HANDLER(FIXRBClick), "fixrb", nullptr, nullptr,
            "Rebuilds red and blue of every site from its green and the stored ratios, keeping the hue; previews", ratio | rgbpreview, rgb | preview},
    Command{button, nullptr, "shwrbmtr", "show rb mtr", HANDLER(shwrbmtrClick), "showrbmtr", nullptr, nullptr,
            "Overwrites the colour plane with a picture of the stored ratios; previews", ratio | rgbpreview, rgb | preview},
    Command{button, nullptr, "colorcoral", "colorcoral", HANDLER(colorcoralClick), "colorcoral", nullptr, nullptr,
            "Coral offsets of every site into the edge-code plane (replacing the edge profile); clears the colour plane; to the display", ccd | spins, rgb | pair | display},
    Command{button, nullptr, "Colorcor2", "Colorcor2", HANDLER(Colorcor2Click), "colorcor2", nullptr, nullptr,
            "Line-edge offsets into the edge-code plane (replacing the edge profile); clears the colour plane; previews", ccd | spins, rgb | pair | preview},
    Command{button, nullptr, "showcoral", "showcoral", HANDLER(showcoralClick), "showcoral", nullptr, nullptr,
            "Paints the offsets in false colour into the colour plane and shows it full size in the display window", pair, rgb | display},
    Command{button, nullptr, "Coralstrip", "Coralstrip", HANDLER(CoralstripClick), "coralstrip", nullptr, nullptr,
            "As showcoral, in every other band of eight rows of the display image, the rest as it was", pair, rgb | display},
    Command{button, nullptr, "Button1", "Add Bayer", HANDLER(Button1Click), "addbayer", nullptr, nullptr,
            "Reduces the display image to the mosaic: each pixel keeps only the colour its sensor site records", display, display},
    Command{button, nullptr, "Button5", "addstripe", HANDLER(Button5Click), "addstripe", nullptr, nullptr,
            "As Add Bayer, in every other band of eight rows of the display image", display, display},
    Command{button, nullptr, "addpat", "add test pat", HANDLER(addpatClick), "addpat", nullptr, nullptr,
            "Writes bands of stripes and steps of known values into the top-left corner of the sensor plane", 0, ccd},

    // The renderings into the display image, orvik-develop's transfers.
    Command{button, nullptr, "Colorman", "Colorman", HANDLER(ColormanClick), nullptr, "colorman", nullptr,
            "Renders the colour plane full size into the display window with the preview's whole colour pipeline, ready to save", rgb | spins, display},
    Command{button, nullptr, "Button2", "RGB>display", HANDLER(Button2Click), nullptr, "rgb", nullptr,
            "Copies the colour plane full size into the display window with the gains, white level and gamma only", rgb | spins, display},
    Command{button, nullptr, "Button8", "Green>disp", HANDLER(Button8Click), nullptr, "green", nullptr,
            "Copies the green layer of the colour plane full size into the display window, as grey", rgb | spins, display},
    Command{button, nullptr, "Button4", "BW>disp;", HANDLER(Button4Click), nullptr, "bw", nullptr,
            "Copies the sensor plane full size into the display window, as grey", ccd, display},

    // The rest of the main window.
    Command{button, nullptr, "AUTO", "AUTO", HANDLER(AUTOClick), nullptr, nullptr, nullptr, "Opens a raw file and develops it: edge profile, greens, red and blue, artifact reduction; previews",
            file | spins, ccd | rgb | ratio | pair | log | preview},
    Command{button, nullptr, "preview", "preview", HANDLER(previewClick), nullptr, nullptr, nullptr, "Renders the colour plane into the preview window at twice the usual size",
            rgbpreview, preview},
    // Spinblack shares the handler of Spinwhite.
    Command{spinedit, nullptr, "Spinred", "", HANDLER(SpinredChange), nullptr, nullptr, nullptr, "Red gain in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spingreen", "", HANDLER(SpingreenChange), nullptr, nullptr, nullptr, "Green gain in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinblue", "", HANDLER(SpinblueChange), nullptr, nullptr, nullptr, "Blue gain in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spingamma", "", HANDLER(SpingammaChange), nullptr, nullptr, nullptr, "Gamma in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "SpinSata", "", HANDLER(SpinSataChange), nullptr, nullptr, nullptr, "Saturation of the green-red axis (a*) in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinsatb", "", HANDLER(SpinsatbChange), nullptr, nullptr, nullptr, "Saturation of the blue-yellow axis (b*) in hundredths; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinwhite", "", HANDLER(SpinwhiteChange), nullptr, nullptr, nullptr, "White level on the sensor scale; re-renders the preview", rgbpreview,
            preview},
    Command{spinedit, nullptr, "Spinblack", "", HANDLER(SpinwhiteChange), nullptr, nullptr, nullptr, "Black level on the sensor scale; re-renders the preview", rgbpreview,
            preview},
    Command{menuitem, "File1", "open1", "open", HANDLER(open1Click), nullptr, nullptr, nullptr, "Opens a raw file: decodes it into the sensor plane and previews the sensor values (Ctrl+O)", file,
            ccd | log | preview},
    Command{menuitem, "File1", "save1", "savejpg", HANDLER(save1Click), nullptr, nullptr, nullptr, "Saves the display image as a JPEG file (quality 99)", display, file},
    Command{menuitem, "File1", "savetiff1", "savetiff", HANDLER(savetiff1Click), nullptr, nullptr, nullptr, "Saves the display image as an uncompressed TIFF file",
            display, file},
    Command{menuitem, "File1", "savedecoded1", "savedecoded", HANDLER(savedecoded1Click), nullptr, nullptr, nullptr,
            "Saves the decoded sensor plane as a headerless file of 16-bit values", ccd, file},
    Command{menuitem, "debug1", "testcolor1", "testcolor", HANDLER(testcolor1Click), nullptr, nullptr, nullptr, "Traces six grey values through the colour pipeline into the log",
            spins, log},
    Command{menuitem, "debug1", "showgamlin1", "showgamlin", HANDLER(showgamlin1Click), nullptr, nullptr, nullptr,
            "Shows the slope of the output curve's linear part", 0, 0},
    Command{menuitem, "debug1", "showknee1", "showknee", HANDLER(showknee1Click), nullptr, nullptr, nullptr, "Shows the threshold of the output curve's linear part", 0,
            0},

    // Photographer's extras: they set spin edits or save; no step of their own.
    Command{menuitem, "extras1", "autowhitebalance1", "auto white balance", HANDLER(autowhitebalance1Click), nullptr,
            nullptr, nullptr, "Spinred and Spinblue from an estimate of the light", rgb | spins,
            spins | preview | log},
    Command{menuitem, "extras1", "autolevels1", "auto levels", HANDLER(autolevels1Click), nullptr, nullptr, nullptr,
            "Spinblack and Spinwhite from the colour plane's histogram", rgb | spins, spins | preview | log},
    Command{menuitem, "extras1", "savetiff161", "save tiff 16", HANDLER(savetiff161Click), nullptr, nullptr, nullptr,
            "Colorman's rendering at 16 bits a sample, as NAME-16.tif", rgb | spins, file},

    // The zoom window's menu; its handler keeps the name the window gives it.
    Command{Place::zoommenu, nullptr, "savetiff1", "save tiff", "savetiff1Click", zoomsavetiff1Click, nullptr,
            nullptr, nullptr, "Saves the zoom view as an uncompressed TIFF file", zoom, file},
};

#undef HANDLER

// The first text of each pair must match the menu field of the rows exactly, and no compile-time
// check compares them. Taking the rows of "extras1" in table order gives HQ interp, auto white
// balance, auto levels and save tiff 16, although the first stands far above the others among the
// steps. The size is written out here, while that of the rows is deduced: a fourth menu needs the
// 3 raised, and raising it without adding an entry would leave a menu whose name and title are
// null.
constexpr std::array<Menu, 3> menubar = {{{"File1", "File"}, {"debug1", "debug"}, {"extras1", "extras"}}};

}  // namespace

// The span refers to the constant array itself, so it copies nothing, stays valid while the
// program runs and grows with the rows. Moving a row can change what AUTO does: the first five
// rows are the ones with a progress caption, and their flags show how they depend on each other.
// The greenedge row writes pair, which newgreen, CalcRB2 and fixedges read, and Button6 clears the
// colour plane that the later ones fill. The AUTO row has no progress caption, so it does not
// select itself.
std::span<const Command> commandtable() { return rows; }

// Looks through the rows from the top and compares the text of the object name, with case, not the
// caption or the handler's name. Place::button with "Button6" finds the row captioned "copy
// greens", while "button6" or "copy greens" finds nothing. The handler's name would not do as a
// key, since Spinwhite and Spinblack share SpinwhiteChange. Each row must have a name that is not
// null, because the comparison reads it as a string.
const Command* findcommand(Place place, std::string_view name) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would dangle once the loop is left. Place and name are tested together because "savetiff1"
  // occurs twice, once in the File menu for the display image and once in the zoom window's menu
  // for the zoom view. The first match wins, so a second row with the same place and name would
  // never be found.
  for (const Command& c : rows)
    if (c.place == place && name == c.name) return &c;
  // Reached when no row has both the place and the name, which includes a right name asked for
  // under the wrong place, such as "Spinred" with Place::button. Callers have to test the result
  // before they use its handler or caption.
  return nullptr;
}

// Gives the menus without their items; a caller finds those by comparing each row's menu field
// with the name here, not with the title, so "File1" matches and "File" does not. That field is
// null for buttons, spin edits and the zoom window's row, so it has to be tested before it is
// compared as text. The span stays valid as long as the program runs.
std::span<const Menu> menus() { return menubar; }

}  // namespace orvik
