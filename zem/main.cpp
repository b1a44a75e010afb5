/*
 * Passes the command line to RunZem and returns its result as the exit code.
 */
#include "zem/app/qt/run_zem.h"

int main(int argc, char** argv) { return zem::RunZem(argc, argv); }
