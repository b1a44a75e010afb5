/*
 * Hands the command line to RunVekStation and returns its exit code.
 */
#include "vekstation/vekStation.h"

int main(int argc, char** argv) { return vek::RunVekStation(argc, argv); }
