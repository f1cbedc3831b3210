// vek: the command-line program that hosts the MP3 encoding control.
#include <string>
#include <vector>

#include "cli/app.h"

int main(int argc, char** argv) {
  return vek::cli::runVek(std::vector<std::string>(argv + 1, argv + argc));
}
