// tolvek: brings every voice and data number of the board's user base into
// the dashed form, in place.  Run with no arguments it makes the pass.

#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char* argv[]) {
  tolvek::PrepareHostProcess();
  tolvek::SetPlatform(&tolvek::PosixPlatform());
  return tolvek::TolvekMain(argc, argv);
}
