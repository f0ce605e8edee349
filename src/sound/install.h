// Installs the game's sound layer as the program's sound provider.
#pragma once

void InstallSoundServices();

class TSoundADV;
// The sound layer's object of a sample that controls share by name (made on first use, freed with the game's
// sounds): the program's click sounds.
TSoundADV* SharedSampleSound(const char* name);
