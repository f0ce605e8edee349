// The front end's art: menu backgrounds (".dct"), button and animation shapes in "menus.viv", and the dialog
// panels of "gamedlog.viv" for each screen size. All of it is drawn here from gradients, frames and the
// Terminus face.
#include "menus.h"

#include "canvas.h"
#include "frontart.h"
#include "settingsart.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "datapack/datapack.h"
#include "movieenc.h"
#include "psffont.h"
#include "shapewriter.h"

namespace fs = std::filesystem;

namespace mkdemo {
namespace {

// A background of 800 x 600: a sky-to-grass gradient, a title bar (unless the screen has no title) and framed
// panels (dark unless given a fill).
struct Panel {
  int l, t, r, b;
  Rgb fill{20, 36, 60};
  bool framed = true;
};

// The field under the title bar: dark, for screens whose titles and labels are light or bright; light, for those
// whose titles and labels are drawn in dark blues, reds and purples.
enum class Field { kDark, kLight };

std::vector<uint8_t> Background(const shapetools::Font& font, const std::string& caption, Rgb tint,
                                const std::vector<Panel>& panels, Field field = Field::kDark, bool titleBar = true) {
  Canvas c(800, 600, {0, 0, 0});
  // A light field fades from the pale tint to a pale green, a dark one from the tint to the grass.
  const Rgb low = field == Field::kLight ? Rgb{176, 206, 182} : Rgb{20, 90, 40};
  const double swell = field == Field::kLight ? 5 : 8;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const double t = y / 600.0, wave = std::sin(x / 60.0 + y / 90.0) * swell;
      c.Set(x, y, {static_cast<int>(tint.r * (1 - t) + low.r * t + wave), static_cast<int>(tint.g * (1 - t) + low.g * t + wave),
                   static_cast<int>(tint.b * (1 - t) + low.b * t)});
    }
  if (titleBar) {
    c.Box(0, 40, 800, 100, {16, 40, 70});
    c.Frame(0, 40, 800, 100, 2, {180, 200, 230});
    c.Text(font, caption, 20, 112, 2, {230, 230, 240});
  }
  for (const Panel& p : panels) {
    c.Box(p.l, p.t, p.r, p.b, p.fill);
    if (p.framed) c.Frame(p.l, p.t, p.r, p.b, 3, {150, 170, 200});
  }
  return movietools::encodedct(c.Rgb24().data(), 800, 600, 12);
}

// A button of three frames (normal, highlight, pressed): a rounded plate with its caption.
std::vector<uint8_t> Button(const shapetools::Font& font, const std::string& caption, int w, int h, Rgb base) {
  std::vector<std::pair<std::string, shapetools::Image>> frames;
  const Rgb looks[] = {base, {base.r + 50, base.g + 50, base.b + 20}, {base.r - 40, base.g - 40, base.b - 40}};
  for (int k = 0; k < 3; ++k) {
    Canvas c(w, h, looks[k]);
    c.Frame(0, 0, w, h, 2, k == 1 ? Rgb{255, 255, 120} : Rgb{230, 230, 240});
    c.RoundCorners();
    const int tw = Canvas::TextWidth(font, caption, 1);
    c.Text(font, caption, (w - tw) / 2 + (k == 2), h / 2 - 8 + (k == 2), 1, {250, 250, 250});
    char name[16];
    std::snprintf(name, sizeof name, "fr%02d", k);
    frames.emplace_back(name, c.Shape());
  }
  return shapetools::shapefile(frames);
}

// The menu animation: a ball rolling round a small green, a few frames.
std::vector<uint8_t> Vex() {
  std::vector<std::pair<std::string, shapetools::Image>> frames;
  for (int k = 0; k < 8; ++k) {
    Canvas c(48, 48, {0, 0, 0});
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 22 * 22) c.Set(x, y, {40, 150, 60});
    const double a = k * M_PI / 4;
    const int bx = 24 + static_cast<int>(14 * std::cos(a)), by = 24 + static_cast<int>(14 * std::sin(a));
    c.Box(bx - 3, by - 3, bx + 3, by + 3, {250, 250, 250});
    c.Box(22, 10, 24, 26, {200, 200, 200});
    c.Box(24, 10, 32, 15, {220, 40, 40});
    char name[16];
    std::snprintf(name, sizeof name, "fr%02d", k);
    frames.emplace_back(name, c.Shape());
  }
  return shapetools::shapefile(frames);
}

// A golfer's picture: a figure in the colours of the slot, standing on its shadow. The golfers screen puts the hot
// spot at (134, 198) and the name at y 470: a hot spot at the middle, above the top, sets the figure over the name.
std::vector<uint8_t> GolferPicture(int slot) {
  const Rgb shirt{60 + (slot * 53) % 180, 60 + (slot * 97) % 180, 60 + (slot * 29) % 180};
  const Rgb trousers{30 + (slot * 41) % 90, 30 + (slot * 17) % 90, 50 + (slot * 71) % 120};
  Canvas c(70, 115, {0, 0, 0});
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x)
      if ((x - 9) * (x - 9) + (y - 9) * (y - 9) < 72) c.Set(26 + x, 4 + y, {230, 190, 150});
  c.Box(22, 24, 48, 62, shirt);
  c.Box(14, 26, 22, 56, shirt);
  c.Box(48, 26, 56, 56, shirt);
  c.Box(24, 62, 34, 106, trousers);
  c.Box(36, 62, 46, 106, trousers);
  c.Box(20, 106, 34, 112, {40, 30, 20});
  c.Box(36, 106, 50, 112, {40, 30, 20});
  c.Box(55, 20, 57, 100, {200, 200, 210});  // the club
  shapetools::Image image = c.Shape();
  image.centrex = 35;
  image.centrey = -12;
  return shapetools::shapefile({{"grfx", image}});
}

// The list of the shapes the menus animate, which the game keeps in memory from its start (docs/formats.md).
std::vector<uint8_t> AnimationList(const std::vector<const char*>& names) {
  std::vector<uint8_t> out = {'M', 'V', 'A', 'N', 1, 0, static_cast<uint8_t>(names.size()), 0};
  for (const char* name : names) {
    uint8_t field[16] = {};
    std::snprintf(reinterpret_cast<char*>(field), sizeof field, "%s", name);
    out.insert(out.end(), field, field + sizeof field);
  }
  return out;
}

// Text centred across a picture of `width`.
void Centred(Canvas& c, const shapetools::Font& font, const std::string& text, int width, int y, int scale, Rgb colour) {
  c.Text(font, text, (width - Canvas::TextWidth(font, text, scale)) / 2, y, scale, colour);
}

// The title screen the start shows under its build text: the game's name over a fairway running to a green and its
// flag under an evening sky. A picture is shown from the screen's top-left corner: drawn for the start's screen of
// 640 x 480, it goes on to 800 x 600 for a start on a larger one.
std::vector<uint8_t> TitleScreen(const shapetools::Font& font) {
  constexpr int kW = 640, kH = 480, kHorizon = 270;
  Canvas c(800, 600, {0, 0, 0});
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (y < kHorizon) {
        const double t = static_cast<double>(y) / kHorizon;
        c.Set(x, y, {static_cast<int>(40 + 190 * t), static_cast<int>(60 + 120 * t), static_cast<int>(130 + 40 * t)});
      } else {
        // The fairway narrows toward the horizon between darker rough.
        const double t = std::min(1.0, static_cast<double>(y - kHorizon) / (kH - kHorizon)), half = 30 + 290 * t;
        const double wave = std::sin(x / 40.0 + y / 25.0) * 6;
        const bool fairway = std::abs(x - kW / 2) < half;
        c.Set(x, y, fairway ? Rgb{static_cast<int>(70 + 40 * t + wave), static_cast<int>(150 + 50 * t + wave), 60}
                            : Rgb{static_cast<int>(30 + 20 * t + wave), static_cast<int>(90 + 30 * t + wave), 40});
      }
    }
  for (int y = kHorizon - 10; y < kHorizon + 10; ++y)
    for (int x = kW / 2 - 50; x < kW / 2 + 50; ++x)
      if ((x - kW / 2) * (x - kW / 2) / 30.0 + (y - kHorizon) * (y - kHorizon) < 90) c.Set(x, y, {90, 200, 90});
  c.Box(kW / 2 - 1, kHorizon - 50, kW / 2 + 1, kHorizon, {235, 235, 235});
  c.Box(kW / 2 + 1, kHorizon - 50, kW / 2 + 22, kHorizon - 38, {220, 40, 40});
  Centred(c, font, "ZARVO VELMARTH 99", kW, 74, 3, {20, 30, 60});
  Centred(c, font, "ZARVO VELMARTH 99", kW, 70, 3, {250, 240, 200});
  Centred(c, font, "Golf on the SEDGEFEN links", kW, 140, 2, {240, 240, 250});
  return movietools::encodedct(c.Rgb24().data(), 800, 600, 12);
}

// The legal screen that follows it, shown through its wait on the front end's screen of 800 x 600: the notices,
// white on a dark field.
std::vector<uint8_t> LegalScreen(const shapetools::Font& font) {
  constexpr int kW = 800, kH = 600;
  Canvas c(kW, kH, {12, 18, 34});
  c.Frame(80, 100, kW - 80, kH - 100, 2, {90, 110, 150});
  const char* const lines[] = {"ZARVO VELMARTH 99",
                               "",
                               "A demonstration installation: its course, art,",
                               "fonts and sounds are drawn by its own generator.",
                               "",
                               "The course SEDGEFEN, its golfers and its announcer",
                               "are made up; any likeness is by chance.",
                               "",
                               "Press a key to go on."};
  int y = 170;
  for (const char* line : lines) {
    Centred(c, font, line, kW, y, 1, y == 170 ? Rgb{250, 220, 120} : Rgb{225, 228, 236});
    y += 28;
  }
  return movietools::encodedct(c.Rgb24().data(), kW, kH, 12);
}

std::vector<uint8_t> Plain(int w, int h, Rgb fill, Rgb frame) {
  Canvas c(w, h, fill);
  c.Frame(0, 0, w, h, 3, frame);
  return shapetools::shapefile({{"grfx", c.Shape()}});
}

}  // namespace

void WriteRangeMenu(const fs::path& range, const std::string& fontFolder) {
  const shapetools::Font font = LetteringFont(fontFolder);
  fs::create_directories(range);
  writeBytesTo(range / "bgpract.dct", Background(font, "", {50, 110, 70}, {{290, 200, 520, 380}}));
}

void writeBytesTo(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (!shapetools::writefile(path.string(), bytes)) throw std::runtime_error("cannot write " + path.string());
}

void WriteMenus(const fs::path& data, const std::string& fontFolder) {
  const shapetools::Font font = LetteringFont(fontFolder);
  std::vector<datapack::BigEntry> menus;
  // The start's title and legal screens, shown unless the program is started with /NOINTRO.
  menus.push_back({"title.dct", TitleScreen(font)});
  menus.push_back({"legal.dct", LegalScreen(font)});
  // The main menu: its red title on a light field.
  menus.push_back({"bgmain.dct", Background(font, "", {196, 210, 236}, {{120, 145, 510, 320}}, Field::kLight)});
  // The courses screen: its green title on a near-black plate (the blue-green field beneath it swallows green), the
  // title's dark grey shadow only deepening the plate.
  menus.push_back({"bgcourse.dct", Background(font, "", {50, 70, 120},
                                              {{440, 128, 770, 286}, {140, 130, 400, 290}, {140, 292, 400, 528},
                                               {164, 102, 300, 129, {22, 22, 26}, false}})});
  // The closing credits scroll over a plain dark field: no title bar, as the names pass where it would be.
  menus.push_back({"bgcredit.dct", Background(font, "", {30, 36, 60}, {}, Field::kDark, false)});
  // The golfers: blue titles and labels on a light field, each list's panel under its label, the portrait's panel
  // pale so that the golfer's name reads on it.
  menus.push_back({"bggolfer.dct", Background(font, "", {206, 200, 228},
                                              {{266, 166, 470, 272}, {266, 348, 470, 456}, {486, 166, 700, 250},
                                               {52, 180, 262, 500, {214, 222, 236}}},
                                              Field::kLight)});
  // The golfer editor: the name box, the settings panel (below the "Setup" label, wide enough for the longest
  // row label), the animation list and the picture.
  menus.push_back({"bgcreate.dct", Background(font, "", {204, 212, 232},
                                              {{130, 150, 330, 190}, {104, 298, 560, 440}, {355, 165, 540, 290},
                                               {548, 160, 632, 288}},
                                              Field::kLight)});
  // The highlights: the list at the top left, the description panel below it, under the caption's plate.
  menus.push_back({"bghighli.dct", Background(font, "", {120, 70, 60}, {{146, 160, 350, 300}, {150, 387, 430, 566}})});
  // The network screens: purple titles and labels on a light field. The connection's three choices, the
  // configuration's two lists, the lobby's players, games and chat lists with the chat line under them.
  constexpr Rgb kPale{212, 216, 232};
  menus.push_back({"bgnetcon.dct", Background(font, "", {200, 208, 228}, {{290, 200, 520, 400}}, Field::kLight)});
  menus.push_back({"bgconfig.dct", Background(font, "", {200, 208, 228}, {{264, 190, 490, 290}, {264, 344, 790, 444}},
                                              Field::kLight)});
  // The lobby's new-game dialog has no panel picture: it darkens what lies under it by half, in the middle of the
  // screen (230-570 across, 175-425 down, with its 6-pixel frame). The ground there is dark too, so that its purple
  // values and its grey locked row stand on one dark ground instead of half on a mid grey: a framed panel behind the
  // lists joins them where the dialog lies, its sides under the dialog's frame, and the chat list's panel reaches
  // its right side.
  menus.push_back({"bgnetgam.dct", Background(font, "", {200, 212, 226},
                                              {{224, 296, 576, 432},
                                               {115, 170, 330, 300}, {330, 170, 680, 320}, {115, 354, 576, 470},
                                               {143, 472, 583, 500}},
                                              Field::kLight)});
  // The modem screen: the phone book, the name and number (their labels on the pale panel, the boxes dark), the
  // status panel.
  menus.push_back({"bgmodem.dct", Background(font, "", {204, 204, 228},
                                             {{125, 195, 300, 420}, {335, 160, 560, 300, kPale}, {345, 193, 552, 223},
                                              {345, 258, 552, 288}, {128, 432, 348, 502}},
                                             Field::kLight)});
  // The clubhouse: the Pro Shop and the golfers on the tee, the chat list and its line, the game's description (in
  // the labels' purple, so on a pale panel).
  menus.push_back({"bgclubho.dct", Background(font, "", {204, 216, 206},
                                              {{115, 176, 335, 280}, {408, 174, 628, 250}, {115, 354, 485, 440},
                                               {147, 470, 517, 498}, {405, 282, 760, 352, kPale}},
                                              Field::kLight)});
  // The game modes: the logo at the top left, the options below it, the list at the right, the description.
  // The options' dark teal labels sit on pale strips, their white values on the dark panel, which ends where the
  // list's panel begins: the list darkens 6 pixels round its rows (from x 464) and that frame lies on its own panel.
  menus.push_back({"bgmodes.dct", Background(font, "", {70, 100, 130},
                                             {{462, 150, 740, 352}, {90, 258, 461, 380},
                                              {93, 261, 225, 377, {196, 210, 220}, false},
                                              {300, 288, 396, 377, {196, 210, 220}, false},
                                              {150, 386, 496, 560}})});
  for (datapack::BigEntry& entry : GameModeArt(font)) menus.push_back(std::move(entry));
  // The saved games: the score card at the top, the list and the description below it.
  menus.push_back({"bgsaved.dct", Background(font, "", {70, 100, 80},
                                             {{138, 144, 604, 368}, {136, 372, 262, 470}, {268, 372, 596, 470}})});
  menus.push_back({"vex.fsh", Vex()});
  for (int c = 0; c < 4; ++c) {
    char name[24];
    std::snprintf(name, sizeof name, "caddie%02d.fsh", c);
    menus.push_back({name, GolferPicture(30 + 7 * c)});
  }
  menus.push_back({"blueswat.fsh", Plain(64, 32, {30, 60, 140}, {90, 130, 210})});
  // The main menu's buttons step down to the left; each clears the next one.
  menus.push_back({"teeoff.fsh", Button(font, "TEE OFF", 150, 48, {30, 120, 50})});
  menus.push_back({"butgolfr.fsh", Button(font, "GOLFERS", 150, 44, {40, 70, 150})});
  menus.push_back({"butcours.fsh", Button(font, "COURSES", 150, 44, {40, 70, 150})});
  menus.push_back({"butmodes.fsh", Button(font, "GAME MODES", 150, 34, {40, 70, 150})});
  menus.push_back({"butnet.fsh", Button(font, "NETWORK", 150, 34, {40, 70, 150})});
  menus.push_back({"buthost.fsh", Button(font, "HOST", 110, 40, {30, 120, 50})});
  menus.push_back({"butdial.fsh", Button(font, "DIAL", 110, 40, {40, 70, 150})});
  menus.push_back({"butadd.fsh", Button(font, "ADD", 80, 32, {40, 110, 60})});
  menus.push_back({"butminus.fsh", Button(font, "REMOVE", 80, 32, {130, 50, 40})});
  menus.push_back({"btnok.fsh", Button(font, "OK", 80, 32, {40, 110, 60})});
  menus.push_back({"btncance.fsh", Button(font, "CANCEL", 80, 32, {130, 50, 40})});
  menus.push_back({"confirm.fsh", Plain(300, 160, {20, 40, 80}, {160, 180, 220})});
  for (datapack::BigEntry& entry : FrontEndArt(font)) menus.push_back(std::move(entry));
  for (int slot = 0; slot < 26; ++slot) {
    char name[24];
    std::snprintf(name, sizeof name, "golfer%02u.fsh", static_cast<unsigned>(slot));
    menus.push_back({name, GolferPicture(slot)});
  }
  menus.push_back({"menuvan.bin", AnimationList({"vex.fsh", "teeoff.fsh", "butgolfr.fsh", "butcours.fsh", "butmodes.fsh",
                                                  "butnet.fsh", "buthost.fsh", "butdial.fsh", "butadd.fsh",
                                                  "butminus.fsh"})});
  fs::create_directories(data / "MENUS");
  writeBytesTo(data / "MENUS" / "menus.viv", datapack::writebigfile(2, menus));
  for (const char* size : {"UI640", "UI800"}) {
    std::vector<datapack::BigEntry> dialog;
    // A light slate panel: the dialogs' dark teal labels and red titles read on it, and so do their light values and
    // captions, which have a black shadow there.
    dialog.push_back({"bkdialog.fsh", Plain(522, 333, {164, 178, 196}, {50, 70, 100})});
    dialog.push_back({"butblue.fsh", Plain(80, 28, {40, 70, 160}, {150, 170, 210})});
    // The standings' separator, stretched across the table by the dialog.
    dialog.push_back({"bargray.fsh", Plain(64, 2, {150, 150, 150}, {150, 150, 150})});
    for (datapack::BigEntry& entry : SettingsDialogArt(font)) dialog.push_back(std::move(entry));
    fs::create_directories(data / size);
    writeBytesTo(data / size / "gamedlog.viv", datapack::writebigfile(2, dialog));
    // The score card: its panel with room for the buttons below the card, and the card's frame (5 pixels round
    // the card's cells).
    std::vector<datapack::BigEntry> score;
    score.push_back({"bkdialog.fsh", Plain(560, 310, {24, 44, 84}, {150, 170, 210})});
    score.push_back({"scorebkg.fsh", Plain(461, 218, {12, 58, 28}, {230, 220, 160})});
    writeBytesTo(data / size / "scoredlg.viv", datapack::writebigfile(2, score));
    // The camera dialogs: each its panel and its arrows (disabled, normal and highlight looks).
    const auto arrows = [&](std::initializer_list<std::pair<const char*, const char*>> list) {
      std::vector<datapack::BigEntry> entries;
      entries.push_back({"bkdialog.fsh", Plain(522, 333, {164, 178, 196}, {50, 70, 100})});
      for (const auto& [name, caption] : list) entries.push_back({name, ThreeLookButton(font, caption, 40, 28)});
      return datapack::writebigfile(2, entries);
    };
    writeBytesTo(data / size / "campos.viv", arrows({{"btncalef.fsh", "<-"}, {"btncafor.fsh", "+"}, {"btncabac.fsh", "-"},
                                                     {"btncarig.fsh", "->"}}));
    writeBytesTo(data / size / "rotatevw.viv", arrows({{"btncarol.fsh", "<-"}, {"btncaror.fsh", "->"},
                                                       {"btncabac.fsh", "-"}, {"btncafor.fsh", "+"}}));
  }
}

}  // namespace mkdemo
