// The real program made ready to start in the benchmark's own process: headless, the installation as drive C, the
// registry read from a file of the benchmark's, the providers installed as the program's entry installs them.
#pragma once

#include <cstdlib>
#include <string>

#include "app/gameapp.h"
#include "framework/core/services.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"

inline void PrepareProgramInProcess(const std::string& installation, const std::string& registry) {
  setenv("WINAPI_HOST", "headless", 1);
  winapi::testing::MapDrive('C', installation);
  winapi::testing::SetModuleFileName("C:\\teebox.exe");
  winapi::registry::UseFile(registry);
  ResetGameApp();
  Folders() = DataFolders{};
  ResetServices();
  InstallProviders();
}
