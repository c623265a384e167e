// A board generator: writes a CONFIG.RA and a USERS.BBS of varied users,
// for the demo and as the fixtures of the tests.
//
// It lays the bytes out by itself, from the file formats, rather than
// through the program's own layout code, so a fault in that code shows up
// as a difference instead of agreeing with itself.

#ifndef TOLVEK_TESTING_BOARD_H_
#define TOLVEK_TESTING_BOARD_H_

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::board {

struct User {
  std::string name;   // up to 255 bytes
  std::string voice;  // a voice slot value longer than 15 runs on past it
  std::string data;   // at most 15
  uint16_t security = 10;
};

// The first CONFIG.RA record, 6331 bytes: user_directory as a length-
// prefixed string at offset 995, the other bytes filler from the seed.
std::string ConfigBytes(std::string_view user_directory, uint32_t seed = 1);

// One 1016-byte user record.  Every byte the program does not own is
// random; with random_tails the phone slot bytes after each number's length
// are random too, else zero.
std::string UserBytes(const User& user, std::mt19937& rng, bool random_tails);

// A whole user base.
std::string UserBaseBytes(const std::vector<User>& users, uint32_t seed,
                          bool random_tails);

// A dozen users with numbers in every form the rule meets.
std::vector<User> DemoUsers();

// count users with random names, security levels and numbers of every
// shape (plain, dashed, "1-", blanks, brackets, empty, too long...).
std::vector<User> RandomUsers(int count, std::mt19937& rng);

// count users as an ordinary board has them: names of 8 to 20 letters
// (a first and a last name), and plain ten-digit, seven-digit or already
// dashed numbers.
std::vector<User> OrdinaryUsers(int count, std::mt19937& rng);

// The DOS form of a host directory, ending in a backslash: /tmp/b -> \tmp\b\.
std::string DosDirectoryOf(const std::string& host_directory);

// Writes bytes to a new or emptied file; false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// The whole of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Writes CONFIG.RA and USERS.BBS into directory; false on failure.
bool WriteBoard(const std::string& directory, const std::vector<User>& users,
                uint32_t seed, bool random_tails);

}  // namespace tolvek::board

#endif  // TOLVEK_TESTING_BOARD_H_
