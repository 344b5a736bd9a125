// velmora-cli: the same engine without a window.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* kUsage =
    "Usage: velmora-cli COMMAND [OPTIONS]\n"
    "\n"
    "Shows where the space in your home folder went and clears what is safe to clear.\n"
    "\n"
    "Options:\n"
    "  -h, --help    show this help\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("velmora-cli: missing command (try --help)\n", stderr);
        return 2;
    }
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "velmora-cli: unknown command '%s' (try --help)\n", cmd.c_str());
    return 2;
}
