#include "app/Cli.h"

#include <QString>
#include <cstdio>
#include <cstring>

namespace venalto::cli {

namespace {
const char kHelp[] =
    "Aufruf: venalto [BEFEHL]\n"
    "Ohne Befehl startet das Programmfenster.\n"
    "\n"
    "  --help                  diese Hilfe\n";
}

bool handle(int argc, char **argv, int *exitCode)
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kHelp, stdout);
        *exitCode = 0;
        return true;
    }
    if (argv[1][0] == '-' && argv[1][1] == '-') {
        std::fprintf(stderr, "venalto: unbekannter Befehl %s (siehe --help)\n", argv[1]);
        *exitCode = 2;
        return true;
    }
    return false;
}

} // namespace venalto::cli
