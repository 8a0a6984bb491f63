// desksunduk-convert: the conversion commands without a window.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Converter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return cli::runConverter(args, std::cout, std::cerr);
}
