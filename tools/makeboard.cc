// makeboard DIRECTORY [USERS [SEED]]
//
// Writes CONFIG.RA and USERS.BBS into an existing DIRECTORY, with
// CONFIG.RA pointing at DIRECTORY for the user base.  Without USERS the base
// holds the demo's dozen users; with it, that many random ones.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "testing/board.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: makeboard DIRECTORY [USERS [SEED]]\n");
    return 2;
  }
  std::string directory = argv[1];
  uint32_t seed =
      argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  std::vector<tolvek::board::User> users;
  if (argc > 2) {
    std::mt19937 rng(seed);
    users = tolvek::board::RandomUsers(std::atoi(argv[2]), rng);
  } else {
    users = tolvek::board::DemoUsers();
  }
  if (!tolvek::board::WriteBoard(directory, users, seed, argc > 2)) {
    std::perror(directory.c_str());
    return 1;
  }
  return 0;
}
