// brimvale: the game. No command-line options; reads ./config.ini.
#include "app/app.h"

int main() { return app::runProgram(); }
