// The game program: each layer installs its providers into the service seam, then everything happens in the
// game's main function.
#include "app/gameapp.h"
#include "teebox/providers.h"
#include "winapi/host/host.h"

int main(int argc, char** argv) {
  // First of all, so that a terminate while the program is still starting ends it in its own way too.
  winapi::host::InstallTerminationHandler();
  InstallProviders();
  return ProgramMain(argc, argv);
}
