/*
 * Hands the arguments to tagsmith_main, which ends the process itself.
 */
#include "tool/tagsmith_main.h"

int main(int argc, char** argv) { zarn::tagsmith_tool::tagsmith_main(argc, argv); }
