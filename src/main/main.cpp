#include "lib/startup.hpp"

int main(int argc, char** argv) {
  zelk::run(argc, argv);
  return 0;
}
