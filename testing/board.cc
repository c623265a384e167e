/*
 * Builds the two files of a board as byte strings and writes them to disk. WriteBoard hands its
 * users to UserBaseBytes, which joins one record per user, and the directory's DOS form to
 * ConfigBytes. Each buffer is first filled with random bytes and the known fields are then laid
 * over them, so that order must stay. The filler comes from a generator seeded by the caller, so
 * the same seed and arguments give the same files again.
 */
#include "testing/board.h"

#include <fstream>
#include <sstream>

namespace tolvek::board {

namespace {

constexpr size_t kConfigSize = 6331;
constexpr size_t kDirectoryAt = 995;
constexpr size_t kRecordSize = 1016;
constexpr size_t kDataAt = 387;
constexpr size_t kVoiceAt = 403;
constexpr size_t kSecurityAt = 450;

char RandomByte(std::mt19937& rng) { return static_cast<char>(rng() & 0xFF); }

// Needs a text of at most 255 bytes that ends inside the buffer: a longer one would not fit the
// length byte, and one past the end would make the string grow.
void PutString(std::string& bytes, size_t at, std::string_view text) {
  bytes[at] = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

void PutSlot(std::string& bytes, size_t at, std::string_view number,
             std::mt19937& rng, bool random_tails) {
  // All 15 character bytes are filled before the number goes over them, so the draws do not depend
  // on its length. Without random_tails nothing is drawn here, which shifts the filler of the
  // records that follow under the same seed.
  for (size_t k = 1; k < 16; ++k)
    bytes[at + k] = random_tails ? RandomByte(rng) : 0;
  PutString(bytes, at, number);
}

}  // namespace

std::string ConfigBytes(std::string_view user_directory, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(kConfigSize, '\0');
  for (char& b : bytes) b = RandomByte(rng);
  PutString(bytes, kDirectoryAt, user_directory.substr(0, 255));
  return bytes;
}

std::string UserBytes(const User& user, std::mt19937& rng, bool random_tails) {
  std::string bytes(kRecordSize, '\0');
  for (char& b : bytes) b = RandomByte(rng);
  PutString(bytes, 0, user.name.substr(0, 255));
  PutSlot(bytes, kDataAt, user.data.substr(0, 15), rng, random_tails);
  // The voice slot last: a value longer than 15 runs on into what follows.
  PutSlot(bytes, kVoiceAt, user.voice, rng, random_tails);
  // Low byte first: 300 is stored as 44, 1. Written after the voice slot, so a value running on
  // cannot replace the level.
  bytes[kSecurityAt] = static_cast<char>(user.security & 0xFF);
  bytes[kSecurityAt + 1] = static_cast<char>(user.security >> 8);
  return bytes;
}

std::string UserBaseBytes(const std::vector<User>& users, uint32_t seed,
                          bool random_tails) {
  std::mt19937 rng(seed);
  std::string base;
  for (const User& user : users) base += UserBytes(user, rng, random_tails);
  return base;
}

std::vector<User> DemoUsers() {
  return {
      {"Sysop", "5551234567", "555-987-6543", 65535},
      {"Ada Lovelace", "555-123-4567", "5559876543", 100},
      {"Grace Hopper", "5551234", "555-1234", 50},
      {"Alan Turing", "1-800-555-0199", "1-5551234", 20},
      {"Linus", "", "", 10},
      {"Margaret Hamilton", "(555)123-4567", "555 123 4567", 90},
      {"Dennis", "555-1234567", "555123-4567", 30},
      {"Ken", "12345678", "1", 5},
      {"Barbara Liskov", "5551234567890", "12", 70},
      {"Edsger", "555-123456", "555-123-4567", 40},
      {"Niklaus Wirth", "+4716123456789", "5551234567", 60},
      {"Frances Allen", "5554443333", "5552221111", 80},
  };
}

std::vector<User> RandomUsers(int count, std::mt19937& rng) {
  // Each D becomes a random digit and the other characters stay. No shape is longer than the 15
  // characters of a slot; only the damaged case below goes beyond.
  const char* const kShapes[] = {"DDDDDDDDDD",
                                 "DDDDDDD",
                                 "DDD-DDDD",
                                 "DDD-DDD-DDDD",
                                 "DDD-DDDDDDD",
                                 "1-DDD-DDD-DDDD",
                                 "1-DDDDDDD",
                                 "",
                                 "(DDD)DDD-DDDD",
                                 "DDD DDD DDDD",
                                 "DDDDDDDDDDDDD",
                                 "DDDDDDDDDDDDDD",
                                 "DDDDDDDDDDDDDDD",
                                 "D",
                                 "DD",
                                 "DD-",
                                 "DDDDDD-DDDD",
                                 "DDDDDDD-DDD",
                                 "DDD-DDDDDD",
                                 "+DDDDDDDDDDD"};
  auto number = [&rng, &kShapes]() {
    std::string out = kShapes[rng() % std::size(kShapes)];
    for (char& c : out) {
      if (c == 'D') c = static_cast<char>('0' + rng() % 10);
    }
    return out;
  };
  std::vector<User> users;
  for (int i = 0; i < count; ++i) {
    User user;
    size_t name_length = rng() % 40;
    // About one name in fifty is 60 to 255 bytes long, up to the most a length byte can state; the
    // others have 0 to 39.
    if (rng() % 50 == 0) name_length = 60 + rng() % 196;
    for (size_t k = 0; k < name_length; ++k) {
      user.name += static_cast<char>(' ' + rng() % 95);
    }
    user.voice = number();
    user.data = number();
    // Now and then a damaged length byte: the voice value runs on past its
    // slot into the bytes that follow.
    if (rng() % 40 == 0) {
      user.voice = number() + number();
      // Cut, or padded with 7s, to between 16 and 35 characters, always more than a slot holds.
      // Two ten-digit numbers resized to 30 gain ten 7s.
      user.voice.resize(16 + rng() % 20, '7');
    }
    user.security = static_cast<uint16_t>(rng());
    users.push_back(user);
  }
  return users;
}

std::vector<User> OrdinaryUsers(int count, std::mt19937& rng) {
  auto word = [&rng](size_t length) {
    std::string w(1, static_cast<char>('A' + rng() % 26));
    while (w.size() < length) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  auto digits = [&rng](size_t n) {
    std::string d;
    while (d.size() < n) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  auto number = [&]() {
    switch (rng() % 4) {
      case 0:
        return digits(10);
      case 1:
        return digits(7);
      case 2:
        return digits(3) + "-" + digits(3) + "-" + digits(4);
      default:
        return digits(3) + "-" + digits(4);
    }
  };
  std::vector<User> users;
  for (int i = 0; i < count; ++i) {
    size_t length = 8 + rng() % 13;  // with the blank between the names
    // Leaves at least three letters for each name: with length 8 the first gets 3 or 4 and the
    // last 4 or 3.
    size_t first = 3 + rng() % (length - 6);
    User user;
    user.name = word(first) + " " + word(length - first - 1);
    user.voice = number();
    user.data = number();
    user.security = static_cast<uint16_t>(10 * (1 + rng() % 10));
    users.push_back(user);
  }
  return users;
}

std::string DosDirectoryOf(const std::string& host_directory) {
  std::string dos = host_directory;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  // An empty path becomes a single backslash, and one that ends in a slash gets no second.
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A missing file inserts nothing, so it reads the same as an empty one.
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteBoard(const std::string& directory, const std::vector<User>& users,
                uint32_t seed, bool random_tails) {
  // USERS.BBS is attempted only once CONFIG.RA has been written, so a failure can leave the first
  // file alone on disk. The directory must already exist.
  return WriteFileBytes(directory + "/CONFIG.RA",
                        ConfigBytes(DosDirectoryOf(directory), seed)) &&
         WriteFileBytes(directory + "/USERS.BBS",
                        UserBaseBytes(users, seed, random_tails));
}

}  // namespace tolvek::board
