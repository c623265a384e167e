// The durable files: what tolvek keeps on the disk and must never lose or
// tear.
//
// This folder owns every read and write of USERS.BBS, for the pass, the
// dry run and the undo (user_base.h); the journal of a pass, its one writer
// and its one reader, with its format in bytes and its invariants
// (journal.h); and the checked operations of a run with the location pair
// each reports (sites.h).  It decides nothing about what to change (the
// rule is phone/'s) and draws nothing; the driver tells the pass, in the
// order that keeps the journal ahead of the base.

#ifndef TOLVEK_BASE_BASE_H_
#define TOLVEK_BASE_BASE_H_

#include "base/journal.h"
#include "base/sites.h"
#include "base/user_base.h"

#endif  // TOLVEK_BASE_BASE_H_
