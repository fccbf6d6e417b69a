// Program entry of Zarn Ruzazid, the operator's application.
#include "startup/program_entry.h"

int main(int argc, char** argv) { return zarn::qtquick::runProgramEntry(argc, argv); }
