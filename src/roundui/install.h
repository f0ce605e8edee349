// Installs the in-round interface as the round provider of the service seam.
#pragma once

class RoundInterfaceProvider;

// The interface's round provider itself, for a seam installed piece by piece (tests).
RoundInterfaceProvider& InRoundProvider();
void InstallRoundInterfaceServices();
