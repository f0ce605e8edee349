/*
 * Hands the command line and standard streams to RunEncoder and returns its exit code.
 */
#include <cstdio>

#include "encodertool.h"

int main(int argc, char** argv) { return encodertool::RunEncoder(argc, argv, stdout, stderr); }
