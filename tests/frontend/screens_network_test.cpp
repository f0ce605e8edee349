// Network play's screens: the net golfer editor, the connection and its stored protocol, the lobby with its games,
// chat line and edit boxes, a net tournament, leaving network play.
// The front end as the program runs it: the installed providers, the demo installation's art and fonts, an
// 800 x 600 display, and mouse and keys sent through the program's window procedure.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "framework/core/commqueue.h"
#include "framework/core/registry.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "frontend/confirmdlg.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "net/sessmgr.h"
#include "platformlib/shapes/shapes.h"
#include "scene/random.h"
#include "screenfixture.h"

#include "course/preferences.h"
#include "winapi_registry.h"

TEST_F(ScreensTest, TheNetGolferEditorOffersItsRowsAndRefusesOperator) {
  ShowMainMenu();
  ShowNetGolferEditor(nullptr);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->netEditor);
  for (int r = 0; r < TGolferEditADV::kRows; ++r) {
    const bool offered = r == TGolferEditADV::kHandicap || r == TGolferEditADV::kSwing;
    EXPECT_EQ((e->rows[r]->flags & kHandlerShown) != 0, offered) << r;
  }
  MARect r{};
  e->rows[TGolferEditADV::kHandicap]->GetRect(&r);
  EXPECT_EQ(r.top, e->rows[TGolferEditADV::kLevel]->top);  // moved up to the first row
  struct Case {
    const char* name;
    const char* notice;
  } cases[] = {{"The Operator", "The net golfer name cannot contain the word \"operator\"."},
               {"o p e r a t o r x", "The net golfer name cannot contain the word \"operator\"."},
               {"wren", "An amateur already exists with that name."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    e->nameBox->SetText(k.name);
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    TGolferEditADV::SaveGolferEdits(e->saveButton);
    EXPECT_EQ(LastMessageText(), k.notice);
    EXPECT_EQ(GolferEditor, e);
  }
  e->nameBox->SetText("Netter");
  TGolferEditADV::SaveGolferEdits(e->saveButton);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_STREQ(NetGolferName, "Netter");
  playerInfo_s saved;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Netter", saved), kGolferFileOk);
  EXPECT_TRUE(saved.flags & kGolferNetGolfer);
  std::filesystem::remove(Installation() + "/Players/Netter.amt");
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
}

namespace {

// A registry of the test's own, so that stored network settings start empty.
struct OwnRegistry {
  OwnRegistry() { winapi::registry::UseFile(path); }
  ~OwnRegistry() {
    winapi::registry::UseFile("");
    std::filesystem::remove(path);
  }
  std::string path = (std::filesystem::temp_directory_path() /
                      ("netscreens_registry_" + std::to_string(getpid()) + ".txt")).string();
};

DWORD ReadNetworkValue(const char* subkey, const char* name, DWORD fallback) {
  RegistryMgr key(subkey, false);
  DWORD value = fallback;
  return key.IsOpen() && key.ReadValue(name, &value, sizeof value) ? value : fallback;
}

// A session manager's notification body: the advert of one entry.
uint8_t* Advert(uint32_t id, uint32_t owner, const char* name, bool added, int type = 3, int level = 1,
                uint32_t clock = 0) {
  net::SessionEntry e;
  e.setId(id);
  e.setOwner(owner);
  std::snprintf(e.name(), 32, "%s", name);
  e.bytes[0x2c] = static_cast<uint8_t>(type);
  e.bytes[0x2e] = static_cast<uint8_t>(level);
  WriteLE32(e.bytes + 0x30, clock);
  return net::NewSessionAdvertBody(e, added);
}

uint8_t* Text(const char* text) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  uint8_t* body = CommMessageAlloc(n);
  std::memcpy(body, text, n);
  return body;
}

uint8_t* PlayerList(std::initializer_list<std::pair<const char*, int>> golfers) {
  const uint32_t n = 0x34 + static_cast<uint32_t>(golfers.size()) * net::kGolferEntrySize;
  uint8_t* body = CommMessageAlloc(n);
  std::memset(body, 0, n);
  WriteLE32(body + 4, 1);
  body[0x32] = static_cast<uint8_t>(golfers.size());
  uint32_t id = 100;
  uint8_t* at = body + 0x34;
  for (const auto& [name, number] : golfers) {
    net::GolferEntry g;
    g.playerId = id++;
    g.golferId = static_cast<uint16_t>(number);
    net::SetGolferName(g, name);
    net::PutGolfer(at, g);
    at += net::kGolferEntrySize;
  }
  return body;
}

std::vector<std::string> Rows(TListBoxADV* list) {
  std::vector<std::string> rows;
  for (int r = 0; r < list->Size(); ++r) rows.push_back(list->At(r)->text);
  return rows;
}

}  // namespace

TEST_F(ScreensTest, GoldenNetConnectionAndConfiguration) {
  OwnRegistry registry;
  ShowNetConnectionScreen();
  ASSERT_NE(NetConnectionScreen, nullptr);
  Pump();
  d3dtest::ExpectGolden(Shrunk(), "netconn", 2, "frontend");
  AltKey('o');  // Configuration
  Pump(4);
  ASSERT_NE(NetConfigScreen, nullptr);
  EXPECT_EQ(Rows(NetConfigScreen->protocols), (std::vector<std::string>{"TCP/IP", "IPX/SPX"}));
  d3dtest::ExpectGolden(Shrunk(), "netconfig", 2, "frontend");
  Key(27);  // Cancel: back without saving
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Network", "Protocol", 0), 0u);
}

TEST_F(ScreensTest, TheLanProtocolIsStoredAndAnythingElseCountsAsTcpIp) {
  OwnRegistry registry;
  struct Case {
    DWORD stored;  // 0: none
    int used;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.stored) RegistryMgr("Network", true).WriteValue("Protocol", c.stored);
    EXPECT_EQ(StoredLanProtocol(), c.used);
    ShowNetConfigScreen();
    ASSERT_NE(NetConfigScreen->protocols->Current(), nullptr);
    EXPECT_EQ(NetConfigScreen->protocols->Current()->value, c.used);
  }
  // IPX chosen; the line's modem is listed but none is chosen yet, so saving asks for one and keeps the screen.
  NetConfigScreen->protocols->Select(1, false);
  ASSERT_GT(NetConfigScreen->modems->Size(), 0);
  EXPECT_NE(NetConfigScreen->modems->At(0)->value, kNoModemValue);
  EXPECT_EQ(NetConfigScreen->modems->Current(), nullptr);
  Answer('\r');
  AltKey('s');
  Pump(4);
  EXPECT_NE(NetConfigScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Network", "Protocol", 0), 2u);
  EXPECT_EQ(ReadNetworkValue("Modem", "LineDevice", 77), 77u);
  // With the modem chosen both are kept, and the connection screen comes back.
  NetConfigScreen->modems->Select(0, false);
  const int32_t device = NetConfigScreen->modems->At(0)->value;
  AltKey('s');
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Modem", "LineDevice", 77), static_cast<DWORD>(device));
  // Stored, it is the current row when the screen opens again.
  ShowNetConfigScreen();
  ASSERT_NE(NetConfigScreen->modems->Current(), nullptr);
  EXPECT_EQ(NetConfigScreen->modems->Current()->value, device);
}

TEST_F(ScreensTest, NetworkButtonOpensTheConnectionScreenOrFirstTheNetGolferEditor) {
  OwnRegistry registry;
  const std::string golfer = Installation() + "/Players/GOLFER.amt", aside = golfer + ".aside";
  std::filesystem::rename(golfer, aside);
  ShowMainMenu();
  Click(343 + 40, 466 + 10);  // no net golfer yet: the editor for a new one
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  Key(27);  // the new golfer's name box takes Escape: its text back, the editor stays
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  AltKey('c');  // cancelled on the first entry: back to the main menu
  Pump(4);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(NetConnectionScreen, nullptr);
  // With the demo's net golfer, the connection screen; Golfer Setup's editor returns there even when cancelled.
  std::filesystem::rename(aside, golfer);
  ShowMainMenu();
  Click(343 + 40, 466 + 10);
  Pump(4);
  ASSERT_NE(NetConnectionScreen, nullptr);
  EXPECT_STREQ(NetGolferName, "GOLFER");
  AltKey('g');
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  // The net golfer set-up holds the roster's pictures beside the editor's own hold, and lets go once it closed.
  EXPECT_EQ(GolferPicturesHeld(), 2);
  EXPECT_TRUE(GolferPicture(4));
  AltKey('c');  // the name box holds Escape
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(GolferPicturesHeld(), 0);
  Key(27);  // Cancel: the main menu
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
}

TEST_F(ScreensTest, GoldenLobbyWithAGameAndATournamentWithGroups) {
  OwnRegistry registry;
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  EnterNetGames(0);
  ASSERT_NE(NetGamesScreen, nullptr);
  TNetGamesADV* lobby = NetGamesScreen;
  EXPECT_EQ(Rows(lobby->games), (std::vector<std::string>{"New Game/Tournament..."}));
  EXPECT_EQ(lobby->actionButton->Text(), "Create");
  lobby->HandleCommMessage(net::NotifyServerMessage7, reinterpret_cast<uintptr_t>(PlayerList({{"Netta", 3}, {"Ada", 7}, {"Bram", 12}})), 0x34 + 3 * net::kGolferEntrySize);
  const uint32_t advert = 0xc + net::kSessionEntrySize;
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(11, 0, "Ada's round", true, 3, 1, 30)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(0, 40, "Autumn Cup", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(41, 40, "Group A", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(42, 40, "Group B", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionChat, reinterpret_cast<uintptr_t>(Text("Ada: anyone for nine holes?")), 28);
  // The tournament's groups are its sub-list, closed until its icon or a double click opens it.
  EXPECT_EQ(Rows(lobby->games),
            (std::vector<std::string>{"New Game/Tournament...", "Ada's round <Amateur-Stroke all 18-30s clock>",
                                      "Autumn Cup <Pro-Tournament>"}));
  lobby->ToggleGroups(40);
  EXPECT_EQ(Rows(lobby->games),
            (std::vector<std::string>{"New Game/Tournament...", "Ada's round <Amateur-Stroke all 18-30s clock>",
                                      "Autumn Cup <Pro-Tournament>", "New Group", "Group A", "Group B"}));
  EXPECT_EQ(Rows(lobby->players), (std::vector<std::string>{"Netta (3)", "Ada (7)", "Bram (12)"}));
  EXPECT_EQ(lobby->players->Current(), nullptr);
  lobby->EraseAll(0);
  lobby->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "lobby", 2, "frontend");
  // Between the lists, where the new-game dialog lies, the lobby's ground is dark for the dialog; that dark is a
  // panel's, framed at both its ends, not a bare block on the light field.
  {
    const WindowDesc* w = DrawnImage()->window;
    const auto rgb = [w](int32_t x, int32_t y) {
      const uint16_t p = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
      return std::array<int, 3>{(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
    };
    const auto dark = [&](int32_t x, int32_t y) {
      const auto c = rgb(x, y);
      return c[0] < 80 && c[1] < 80 && c[2] < 110;
    };
    const auto frame = [&](int32_t x, int32_t y) {
      const auto c = rgb(x, y);
      return std::abs(c[0] - 150) < 20 && std::abs(c[1] - 170) < 20 && std::abs(c[2] - 200) < 20;
    };
    const int32_t y = 326;  // below the lists, above the chat list and its label
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w->width; ++x)
      if (dark(x, y)) last = x, first = first < 0 ? x : first;
    ASSERT_GE(first, 1) << "no dark ground between the lists";
    EXPECT_TRUE(frame(first - 1, y)) << "the dark between the lists starts bare at x " << first;
    EXPECT_TRUE(frame(last + 1, y)) << "the dark between the lists ends bare at x " << last;
  }
  // The action button follows the row: a game joins, "New Group" adds, a tournament has none.
  struct Row {
    int row;
    const char* caption;
  } rows[] = {{0, "Create"}, {1, "Join"}, {2, ""}, {3, "Add"}, {4, "Join"}};
  for (const Row& r : rows) {
    lobby->games->Select(r.row, false);
    lobby->UpdateActionButton();
    EXPECT_EQ(lobby->actionButton->Text(), r.caption) << r.row;
  }
  // A group and the game go; the current row stays where it still is.
  lobby->games->Select(5, false);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(41, 40, "Group A", false)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(11, 0, "Ada's round", false)), advert);
  EXPECT_EQ(Rows(lobby->games), (std::vector<std::string>{"New Game/Tournament...", "Autumn Cup <Pro-Tournament>",
                                                          "New Group", "Group B"}));
  ASSERT_NE(lobby->games->Current(), nullptr);
  EXPECT_EQ(lobby->games->Current()->text, "Group B");
  // Status 5 ends the lobby without a word; the main menu comes back.
  lobby->HandleCommMessage(net::NotifySessionStatus, 5, 0);
  EXPECT_EQ(NetGamesScreen, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
}

TEST_F(ScreensTest, GameLinesAreShortenedToTheirWidthButKeepFourCharacters) {
  OwnRegistry registry;
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  EXPECT_EQ(FormatGameLine(font, "Quick", 0, 1, 0), "Quick <Novice-Stroke front 9>");
  const std::string longName = "The very long name of a game";
  const std::string longName2 = longName + " played on a windy afternoon by the sea";
  const std::string cut = FormatGameLine(font, longName2.c_str(), 1, 16, 60);
  EXPECT_NE(cut.find("... <Amateur-Foursomes all 18-60s clock>"), std::string::npos) << cut;
  FontSelect(font, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
  EXPECT_LT(FontStringWidth(cut.c_str(), 0), 276) << cut;
  EXPECT_GE(FontStringWidth((cut.substr(0, cut.find("...")) + "X" + cut.substr(cut.find("..."))).c_str(), 0), 276);
  // Nothing fits 10 pixels: the name stops at four characters.
  EXPECT_EQ(FormatGameLine(font, longName.c_str(), 0, 1, 0, 10), "The ... <Novice-Stroke front 9>");
  EXPECT_EQ(FormatGameLine(font, "Abc", 0, 1, 0, 10), "Abc <Novice-Stroke front 9>");
}

TEST_F(ScreensTest, TheChatLineStopsAtTheChatListsWidthButKeepsItsEditingKeys) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  TClickFocusEditBoxADV* box = NetGamesScreen->chatBox;
  box->OnChar('h');  // the first key focuses the box and goes in
  EXPECT_TRUE(box->HasFocus());
  EXPECT_EQ(box->Text(), "h");
  for (int i = 0; i < 200; ++i) box->OnChar('W');
  const std::string full = box->Text();
  EXPECT_LT(full.size(), 70u);
  EXPECT_GT(full.size(), 10u);
  box->OnChar(8);
  EXPECT_EQ(box->Text().size(), full.size() - 1);
  box->OnChar('i');
  EXPECT_EQ(box->Text().size(), full.size());
}

// The edit box's keys, each from the text "abc" with the caret at its end, in a box of 5 characters at most.
TEST_F(ScreensTest, TheEditBoxEditsAtItsCaret) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    const char* text;
    int caret;
    int lastTaken;
  };
  const Case cases[] = {
      {"typed at the end", {'d'}, "abcd", 4, 1},
      {"typed after Home", {kKeyHome, 'x'}, "xabc", 1, 1},
      {"Left twice then Backspace", {kKeyLeft, kKeyLeft, 8}, "bc", 0, 1},
      {"Left then Delete", {kKeyLeft, kKeyDelete}, "ab", 2, 1},
      {"Delete at the end changes nothing", {kKeyDelete}, "abc", 3, 1},
      {"Backspace at the start changes nothing", {kKeyHome, 8}, "abc", 0, 1},
      {"Right stops at the end", {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight}, "abc", 3, 1},
      {"End after Home", {kKeyHome, kKeyEnd}, "abc", 3, 1},
      {"the length limit", {'d', 'e', 'f'}, "abcde", 5, 0},
      {"a file name's character is refused", {':'}, "abc", 3, 0},
      {"Escape brings back the text given", {8, 8, 'z', kKeyEscape}, "abc", 0, 1},
      {"Escape with nothing edited is still taken and puts the caret at the start", {kKeyEscape}, "abc", 0, 1},
      {"Up is not the box's", {kKeyUp}, "abc", 3, 0},
      {"Tab is taken and changes nothing", {kKeyTab}, "abc", 3, 1},
  };
  for (const Case& c : cases) {
    TTextEditBoxADV box(100, 100, 300, font, 0, "abc", 5);
    int taken = -1;
    for (uint16_t k : c.keys) taken = box.OnChar(k);
    EXPECT_EQ(box.Text(), c.text) << c.name;
    EXPECT_EQ(box.CaretIndex(), c.caret) << c.name;
    EXPECT_EQ(taken, c.lastTaken) << c.name;
  }
  // The owner lets it take every character.
  TTextEditBoxADV chat(100, 100, 300, font, 0, "", 20);
  chat.acceptsAllCharacters = 1;
  EXPECT_EQ(chat.OnChar(':'), 1);
  EXPECT_EQ(chat.Text(), ":");
  // The width limit stops typing before the length does.
  TTextEditBoxADV narrow(100, 100, 30, font, 0, "", 200);
  for (int i = 0; i < 50; ++i) narrow.OnChar('W');
  EXPECT_GT(narrow.Text().size(), 0u);
  EXPECT_LT(narrow.Text().size(), 10u);
  // A suspended box takes no keys until it is resumed.
  TTextEditBoxADV box(100, 100, 300, font, 0, "abc", 5);
  box.SuspendCaret();
  EXPECT_EQ(box.OnChar('d'), 0);
  box.ResumeCaret();
  EXPECT_EQ(box.OnChar('d'), 1);
  EXPECT_EQ(box.Text(), "abcd");
}

// In a password box the caret after a typed character stands after the stars drawn; the text is kept as typed.
TEST_F(ScreensTest, APasswordBoxDrawsStarsAndAClickPlacesTheCaret) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  TTextEditBoxADV box(100, 100, 300, font, 0, "", 15);
  box.SetPassword(1);
  for (char c : std::string("iiii")) box.OnChar(static_cast<uint8_t>(c));
  EXPECT_EQ(box.Text(), "iiii");
  FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
  EXPECT_EQ(box.CaretX(), 100 + FontStringWidth("****", 0));
  box.OnChar(kKeyHome);
  EXPECT_EQ(box.CaretX(), 100);
  // A click with the focus: the caret goes after the last character that ends left of it.
  box.SetPassword(0);
  box.SetFocus(1);
  const int32_t two = FontStringWidth("ii", 0);
  box.OnMouseUp(static_cast<int16_t>(100 + two + 1), 105, 0);
  EXPECT_EQ(box.CaretIndex(), 2);
  EXPECT_EQ(box.CaretX(), 100 + two);
  // The caret blinks every 300 ms of the loop's clock while the box has the focus, and not while it is suspended.
  const bool before = box.CaretShown();
  winapi::testing::AdvanceClock(299);
  box.OnIdle();
  EXPECT_EQ(box.CaretShown(), before);
  winapi::testing::AdvanceClock(1);
  box.OnIdle();
  EXPECT_NE(box.CaretShown(), before);
  box.SuspendCaret();
  const bool suspended = box.CaretShown();
  winapi::testing::AdvanceClock(600);
  box.OnIdle();
  EXPECT_EQ(box.CaretShown(), suspended);
}

// The box's codes, alignment and flags come from its maker; its caret blinks whether or not it has the focus.
TEST_F(ScreensTest, TheEditBoxTakesItsCodesAndBlinksWithoutTheFocus) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  TTextEditBoxADV box(200, 100, 300, font, 0, "ab", 5, 'n', 1, 7, kKindTextEntry, kHandlerShown | kHandlerEnabled);
  EXPECT_EQ(box.alignment, 1);
  EXPECT_EQ(box.id, 7);
  EXPECT_EQ(box.codes[0], 'n');
  EXPECT_EQ(box.left, 200 - 150);
  EXPECT_EQ(box.right, 200 + 150);
  // A hidden box leaves the key to the rest of its screen: it would otherwise take every key from the list.
  TTextEditBoxADV hidden(100, 100, 300, font, 0, "", 5, 0, 2, 0, kKindTextEntry, kHandlerEnabled);
  EXPECT_EQ(hidden.OnChar('a'), 0);
  EXPECT_EQ(hidden.Text(), "");
  ASSERT_FALSE(box.HasFocus());
  const bool before = box.CaretShown();
  winapi::testing::AdvanceClock(300);
  box.OnIdle();
  EXPECT_NE(box.CaretShown(), before);
}

// The hot letter is the first set hot key found in the caption, also after an unset one.
TEST_F(ScreensTest, TheHotLetterIsTheFirstSetHotKeyInTheCaption) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  struct Case {
    std::vector<uint16_t> keys;
    int32_t index;
  };
  const Case cases[] = {
      {{'q', 'u'}, 0}, {{0, 'u'}, 1}, {{0, 0, 't'}, 3}, {{'z', 0, 'i'}, 2}, {{kKeyEscape, 'Q'}, 0}, {{0, 'z'}, -1}, {{}, -1},
  };
  for (const Case& c : cases) {
    TTextButtonADV b(100, 100, "Quit", font, 0, 0, 1, 0, 0, kHandlerShown | kHandlerEnabled, 0, nullptr);
    std::fill(std::begin(b.codes), std::end(b.codes), uint16_t{0});
    for (size_t i = 0; i < c.keys.size(); ++i) b.codes[i] = c.keys[i];
    EXPECT_EQ(b.HotKeyIndex(), c.index) << c.keys.size();
  }
}

// Any key that reaches the unfocused chat line gives it the focus, not only a printable one.
TEST_F(ScreensTest, AnyKeyFocusesTheChatLine) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  for (const uint16_t key : {uint16_t{kKeyHome}, uint16_t{8}, uint16_t{'a'}}) {
    EnterNetGames(1);
    ASSERT_NE(NetGamesScreen, nullptr);
    TClickFocusEditBoxADV* box = NetGamesScreen->chatBox;
    ASSERT_FALSE(box->HasFocus());
    box->OnChar(key);
    EXPECT_TRUE(box->HasFocus()) << key;
    EXPECT_EQ(NetGamesScreen->current, box) << key;
  }
}

// A LAN "Tournament" is one round of its course, whatever the local game before it played.
TEST_F(ScreensTest, ANetTournamentAfterALocalFourRoundTournamentIsOneRound) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
  ASSERT_EQ(Svc().game->CreateGame(kModeTournament), 1);
  TakePart(0, "Ada Lark");
  CurrentGame()->state.lead = 4;
  ASSERT_EQ(SaveLastGame(), 0);
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  NetGamesScreen->gameType = 0;
  NetGamesScreen->courseFolder = "SEDGEFEN";
  ASSERT_TRUE(NetGamesScreen->PrepareNetGame());
  const TGame* g = CurrentGame();
  EXPECT_EQ(g->mode, kModeTournament);
  EXPECT_EQ(g->state.lead, 1);
  EXPECT_EQ(g->state.round, 0);
  EXPECT_EQ(g->courseName, "SEDGEFEN");
  LeaveNetGames();
}

// Network play takes the game over with the net golfer; leaving it brings back the local game's mode, golfers and
// holes as they were.
TEST_F(ScreensTest, LeavingNetworkPlayBringsBackTheLocalGame) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
  ASSERT_EQ(Svc().game->CreateGame(kModeMatchPlay), 1);
  TakePart(0, "Ada Lark");
  TakePart(1, "Tom Reed");
  CurrentGame()->state.firstHole = 9;
  CurrentGame()->state.holeCount = 9;
  ASSERT_EQ(SaveLastGame(), 0);
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  ASSERT_TRUE(CreateNetGame(kModeStroke, 1, 0));
  ASSERT_TRUE(CurrentGame()->IsNetworkGame());
  LeaveNetGames();
  const TGame* g = CurrentGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mode, kModeMatchPlay);
  EXPECT_FALSE(const_cast<TGame*>(g)->IsNetworkGame());
  EXPECT_EQ(g->state.firstHole, 9);
  EXPECT_EQ(g->state.holeCount, 9);
  std::vector<std::string> golfers;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = g->players->GetPlayer(s); p && (p->flags & kGolferTakesPart)) golfers.push_back(p->name);
  EXPECT_EQ(golfers, (std::vector<std::string>{"Ada Lark", "Tom Reed"}));
}

// Cancel keeps a golfer of the game whose name its list writes in other letter case, and drops only one whose
// golfer is gone from both lists.
TEST_F(ScreensTest, CancelKeepsTheGamesGolfersWhateverTheLetterCaseOfTheirNames) {
  ShowMainMenu();
  TakePart(0, "wREN");
  TakePart(1, "Nobody Here");
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  ASSERT_NE(GolfersScreen->users->Find("Wren"), nullptr);
  TGolfersScreenADV::OnGolfersCancelClick(GolfersScreen->cancelButton);
  EXPECT_EQ(GolfersScreen, nullptr) << "not refused: " << LastMessageText();
  EXPECT_NE(MainMenuScreen, nullptr);
  TPlayerList& list = *CurrentGame()->players;
  EXPECT_TRUE(list.GetPlayer(0)->flags & kGolferTakesPart);
  EXPECT_STREQ(list.GetPlayer(0)->name, "wREN");
  EXPECT_FALSE(list.GetPlayer(1)->flags & kGolferTakesPart);
}

// A click on the level row applies the level the golfer may have: Custom is never chosen, and a net golfer never
// takes Simulation.
TEST_F(ScreensTest, TheLevelRowAppliesTheLevelTheGolferMayHave) {
  struct Case {
    int choice;
    bool net, left;
    int level;
  } cases[] = {
      {0, false, true, 0}, {1, true, false, 1}, {2, true, true, 2},
      {3, false, true, 3}, {3, false, false, 3}, {3, true, true, 2}, {3, true, false, 0},
      {4, false, true, 3}, {4, true, true, 2}, {4, false, false, 0}, {4, true, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.choice << (k.net ? " net" : "") << (k.left ? " left" : " right"));
    EXPECT_EQ(AppliedGolferLevel(k.choice, k.net, k.left), k.level);
  }
  // Through the editor: a right click stepping back from Novice lands on Custom and comes round to Novice.
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  CDialogSelectTxtBtn* level = e->rows[TGolferEditADV::kLevel];
  level->SetIndex(4);
  level->pressedWithRight = 1;
  TGolferEditADV::OnLevelSelect(level);
  EXPECT_EQ(e->golfer.level, 0);
  EXPECT_EQ(level->GetIndex(), 0);
  level->pressedWithRight = 0;
  level->SetIndex(4);
  TGolferEditADV::OnLevelSelect(level);
  EXPECT_EQ(e->golfer.level, 3);
  TGolferEditADV::OnCancel(nullptr);
}
