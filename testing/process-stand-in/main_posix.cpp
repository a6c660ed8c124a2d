#include "stand_in.h"

int main(int argc, char** argv) {
  return kavri::stand_in::run(std::vector<std::string>(argv + 1, argv + argc));
}
