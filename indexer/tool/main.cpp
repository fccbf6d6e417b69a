#include <csignal>
#include <cstdlib>

#include "indexer_main.h"

int main(int argc, char** argv) {
    // A reader that has gone must show as a failed write, ending with status 1.
    std::signal(SIGPIPE, SIG_IGN);
    std::exit(zarn::indexer::tool::indexer_main(std::vector<std::string>(argv, argv + argc)));
}
