#include "teebox/providers.h"

#include <new>

#include "course/install.h"
#include "frontend/control.h"
#include "frontend/install.h"
#include "golf/install.h"
#include "net/install.h"
#include "online/install.h"
#include "roundui/install.h"
#include "scene/install.h"
#include "sound/install.h"
#include "sound/menusounds.h"
#include "sound/soundobject.h"

namespace {

// The front end's click sounds are the sound layer's objects.
const ClickSoundHooks kClickSounds = {
    [](const char* sample) -> TSoundADV* { return new (std::nothrow) TSoundADV(sample, 0); },
    [](TSoundADV* sound) { delete sound; },
    [](TSoundADV* sound) { sound->Play(); },
    [](TSoundADV* sound) { return sound->IsPlaying() != 0; },
    GetMenuSound,
    SharedSampleSound,
};

}  // namespace

// From the lowest layer up, so that a higher layer may replace what a lower one installed.
void InstallProviders() {
  InstallCourseServices();
  InstallGolfServices();
  InstallSceneServices();
  InstallRoundInterfaceServices();
  InstallSoundServices();
  InstallFrontEndServices();
  SetClickSoundHooks(&kClickSounds);
  InstallNetworkServices();
  InstallOnlineServices();
}
