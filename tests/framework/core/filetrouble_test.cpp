// What the player is told of damaged files: each file on the disk once a run, however its path was spelled, an
// archive's entries under their archive; and why a file that is there cannot be read at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/filetrouble.h"
#include "support/tempfolder.h"
#include "winapi/testing.h"

// Tests how damaged files are reported: whether a sentence speaks of a file already told of, why a
// present file cannot be read, and how its path is spelled in the message. The functions find the
// path inside an ordinary sentence, so the cases are whole sentences as a loader would word them.
// What was told is remembered between calls, so ResetFileTrouble has to run before each case and
// once more at the end. Where real files matter, a temporary folder is mapped as drive C.
TEST(FileTrouble, EachFileIsNamedOnceHoweverItsPathIsSpelled) {
  const struct {
    const char* first;
    const char* again;
    // Whether the second sentence counts as the same file. Case, a missing drive, forward slashes
    // and doubled slashes make no difference, while hal13i and hal18i stay apart. An entry counts
    // as its archive, so teeoff.fsh and vex.fsh in the same menus.viv are told once.
    bool same;
  } cases[] = {
      {"The font \\DATA\\FONTS\\hal13i.ffn", "The font \\DATA\\FONTS\\Hal13i.ffn", true},
      {"The font \\DATA\\FONTS\\hal13i.ffn", "The font C:\\DATA\\FONTS\\HAL13I.FFN", true},
      {"The font \\DATA\\FONTS\\hal13i.ffn", "The font C:/DATA//FONTS/hal13i.ffn", true},
      {"The font \\DATA\\FONTS\\hal13i.ffn", "The font \\DATA\\FONTS\\hal18i.ffn", false},
      {"The picture teeoff.fsh in C:\\DATA\\MENUS\\menus.viv", "The archive C:\\DATA\\MENUS\\menus.viv", true},
      {"The list \"menuvan.bin\" of C:\\DATA\\MENUS\\menus.viv", "The picture vex.fsh in \\DATA\\MENUS\\menus.viv", true},
      {"The file C:\\DATA\\COURSES\\SEDGEFEN\\practice.dat of the course \"Sedgefen\"",
       "The file c:\\data\\courses\\sedgefen\\PRACTICE.DAT of the course \"Sedgefen\"", true},
      {"The golfer file C:\\Players\\Ada Lark.amt", "The golfer file C:\\Players\\Ada Reed.amt", false},
      {"Players\\Cut.amt: cut short", "The golfer file C:\\Players\\Cut.amt", true},
      {"The archive C:\\DATA\\UI800\\ui.viv", "The archive C:\\DATA\\UI640\\ui.viv", false},
      {"game0001.dat: damaged (checksum)", "game0002.dat: damaged (checksum)", false},
      {"disk full: Settings", "disk full: Settings", true},
  };
  for (const auto& c : cases) {
    ResetFileTrouble();
    // Asking also records the file: the first call answers false, and the same sentence then
    // answers true, even when another file was asked about in between.
    EXPECT_FALSE(ToldBefore(c.first)) << c.first;
    EXPECT_EQ(ToldBefore(c.again), c.same) << c.first << " | " << c.again;
    EXPECT_TRUE(ToldBefore(c.first)) << c.first;
  }
  ResetFileTrouble();
}

TEST(FileTrouble, WhyAFileThatIsThereCannotBeRead) {
  namespace fs = std::filesystem;
  std::string pattern = TempFolderPattern("filetrouble");
  // mkdtemp writes the final folder name into the buffer it is given, so the pattern must be a
  // string that can be changed.
  const fs::path root = mkdtemp(pattern.data());
  winapi::testing::MapDrive('C', root.string());
  // The last part becomes a folder too, so a folder carries the name an archive would have.
  fs::create_directories(root / "DATA" / "menus.viv");
  std::ofstream(root / "DATA" / "empty.ffn").close();
  std::ofstream(root / "DATA" / "font.ffn") << "FNT1";
  EXPECT_EQ(UnreadableFileReason("C:\\DATA\\menus.viv"), "a folder stands in its place");
  EXPECT_EQ(UnreadableFileReason("C:\\DATA\\empty.ffn"), "it is empty");
  EXPECT_EQ(UnreadableFileReason("\\DATA\\EMPTY.FFN"), "it is empty");
  EXPECT_EQ(UnreadableFileReason("C:\\DATA\\font.ffn"), "");
  // An empty reason comes back for a readable file and for a missing one alike, so it does not
  // prove that the file is there.
  EXPECT_EQ(UnreadableFileReason("C:\\DATA\\missing.ffn"), "");
  fs::remove_all(root);
}

TEST(FileTrouble, EveryNamingSpellsTheFileAsItIsOnTheDisk) {
  namespace fs = std::filesystem;
  std::string pattern = TempFolderPattern("filetrouble");
  const fs::path root = mkdtemp(pattern.data());
  winapi::testing::MapDrive('C', root.string());
  // The case of these names is what the messages must show, whatever the sentences below use.
  fs::create_directories(root / "DATA" / "FONTS");
  fs::create_directories(root / "DATA" / "COURSES" / "SEDGEFEN" / "SOUNDS");
  fs::create_directories(root / "DATA" / "MENUS");
  std::ofstream(root / "DATA" / "FONTS" / "Hal13i.ffn") << "x";
  std::ofstream(root / "DATA" / "COURSES" / "SEDGEFEN" / "SOUNDS" / "teeh011.pat") << "x";
  std::ofstream(root / "DATA" / "MENUS" / "menus.viv") << "x";
  const struct {
    const char* what;
    const char* named;
  } cases[] = {
      {"The font \\DATA\\FONTS\\hal13i.ffn", "The font C:\\DATA\\FONTS\\Hal13i.ffn"},
      {"The picture c:\\DATA\\FONTS\\HAL13I.FFN", "The picture C:\\DATA\\FONTS\\Hal13i.ffn"},
      {"The sound C:\\data\\courses\\SEDGEFEN\\sounds\\teeh011.pat",
       "The sound C:\\DATA\\COURSES\\SEDGEFEN\\SOUNDS\\teeh011.pat"},
      {"The picture blueswat.fsh in c:/DATA//menus/MENUS.VIV", "The picture blueswat.fsh in C:\\DATA\\MENUS\\menus.viv"},
      {"The file C:\\data\\courses\\sedgefen\\gone.dat of the course \"Sedgefen\"",
       "The file C:\\DATA\\COURSES\\SEDGEFEN\\gone.dat of the course \"Sedgefen\""},
      // What is not on the disk keeps the loader's spelling from there on.
      {"The movie \\data\\GONE\\Intro.mad", "The movie C:\\DATA\\GONE\\Intro.mad"},
      {"The preferences", "The preferences"},
  };
  for (const auto& c : cases) {
    // Two of the cases name the same font, so the memory is cleared to let each case be reported
    // by itself.
    ResetFileTrouble();
    NoteDamagedFile(c.what, "why", "it is left out");
    // Only the path is respelled and the words around it stay. For \data\GONE\Intro.mad the drive
    // is added and data becomes DATA, but GONE is not on the disk, so the rest is kept. A sentence
    // without a path passes through unchanged.
    EXPECT_EQ(TakeNotedFiles(), std::string(c.named) + " is damaged (why) and it is left out.") << c.what;
  }
  ResetFileTrouble();
  fs::remove_all(root);
}
