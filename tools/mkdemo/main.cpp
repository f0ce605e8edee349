// mkdemo: writes the demo installation that teebox runs on.
//   mkdemo [--holes N] [--short-holes] [--fonts FOLDER] [--archives | --loose] [--commentary | --no-commentary]
//          [--commentary-only PREFIX] [--shared-data FOLDER] [--shared-only] [--programs FOLDER]
//          [--todays-golfer NAME] [--quiet] FOLDER
//   mkdemo --name-golfer NAME FOLDER
// --todays-golfer writes a last game (when the installation has none) in which the demo's golfer NAME takes part, so
// that Today's Game starts with him instead of with no golfer.
// --name-golfer renames the network golfer of the installation in FOLDER (made before), so that the installations of
// one network game play as golfers of their own names.
// --shared-only writes only the part of DATA that every installation of the font folder shares (for --shared-data).
// --programs links the programs of that folder into the installation as the launcher finds them: `launch` in its
// root, `hwscan` and `teebox` in its "qv99" folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo.h"
#include "frontart.h"

int main(int argc, char** argv) {
  mkdemo::DemoOptions options;
  options.commentary = true;
  bool sharedOnly = false, quiet = false;
  std::string folder, programs, golfer;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--holes" && i + 1 < argc) options.holes = std::atoi(argv[++i]);
    else if (a == "--short-holes") options.shortHoles = true;
    else if (a == "--fonts" && i + 1 < argc) options.fontFolder = argv[++i];
    else if (a == "--archives") options.archives = true;
    else if (a == "--loose") options.archives = false;
    else if (a == "--commentary") options.commentary = true;
    else if (a == "--no-commentary") options.commentary = false;
    else if (a == "--commentary-only" && i + 1 < argc) options.commentaryOnly = argv[++i];
    else if (a == "--shared-data" && i + 1 < argc) options.sharedData = argv[++i];
    else if (a == "--shared-only") sharedOnly = true;
    else if (a == "--programs" && i + 1 < argc) programs = argv[++i];
    else if (a == "--quiet") quiet = true;
    else if (a == "--todays-golfer" && i + 1 < argc) options.todaysGolfer = argv[++i];
    else if (a == "--name-golfer" && i + 1 < argc) golfer = argv[++i];
    else if (folder.empty() && !a.empty() && a[0] != '-') folder = a;
    else folder.clear(), i = argc;
  }
  if (folder.empty() || options.holes < 1 || options.holes > 18) {
    std::fprintf(stderr,
                 "usage: mkdemo [--holes 1-18] [--short-holes] [--fonts FOLDER] [--archives | --loose]\n"
                 "              [--commentary | --no-commentary]\n"
                 "              [--commentary-only PREFIX] [--shared-data FOLDER] [--shared-only] [--programs FOLDER]\n"
                 "              [--todays-golfer NAME] [--quiet] FOLDER\n"
                 "       mkdemo --name-golfer NAME FOLDER\n");
    return 2;
  }
  if (!golfer.empty()) {
    std::string error;
    if (mkdemo::NameDemoNetGolfer(folder, golfer, error)) return 0;
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const bool made = sharedOnly ? mkdemo::MakeSharedDemoData(folder, options.fontFolder, error)
                               : mkdemo::MakeDemoInstallation(folder, options, error);
  if (!made || (!programs.empty() && !mkdemo::LinkDemoPrograms(folder, programs, error))) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!quiet) std::printf("mkdemo: wrote %s in %.1f s\n", folder.c_str(), seconds);
  return 0;
}
