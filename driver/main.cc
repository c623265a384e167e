// tolvek: brings every voice and data number of the board's user base into
// the dashed form, in place.  It takes no arguments.

#include "driver/driver.h"
#include "platform/platform.h"

int main() {
  tolvek::SetPlatform(&tolvek::PosixPlatform());
  return tolvek::RunTolvek();
}
