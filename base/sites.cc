/*
 * Turns a failed checked operation into the end of the run. CheckIo lets a result without an error
 * through; otherwise it has StopWords build the line and hands it, with FailureCode's number, to
 * FatalStop. Callers with a code or words of their own, such as UserBase::Write, go to FatalStop
 * directly. Nothing is kept between calls.
 */
#include "base/sites.h"

#include <cstring>
#include <utility>

#include "platform/end_of_run.h"

namespace tolvek {

// Every checked operation's location pair, in one place, so that a report
// names exactly one place of the program.
std::string SiteLocation(Site site) {
  switch (site) {
    case Site::kConfigRead:
      return "0001:0112";
    case Site::kConfigClose:
      return "0001:0139";
    case Site::kWriteBackReread:
      return "0000:0088";
    case Site::kWriteBackWrite:
      return "0000:00B4";
    case Site::kWriteBackSync:
      return "0000:00C1";
    case Site::kCountSize:
      return "0000:00E7";
    case Site::kUserClose:
      return "0000:02C9";
    case Site::kCompletionDivide:
      return "0003:0041";
    case Site::kJournalWrite:
      return "0004:0021";
    case Site::kJournalSync:
      return "0004:0034";
    case Site::kJournalClose:
      return "0004:0047";
    case Site::kJournalLock:
      return "0004:0012";
    case Site::kJournalDirectorySync:
      return "0004:005A";
    case Site::kBaseIdentity:
      return "0000:0076";
  }
  // Reached only by a number cast to Site that matches no case. The test counts sites up from 0
  // until it gets this empty string, so no real site may return one.
  return "";
}

namespace {

// What the run was doing at each site, as the line in words says it,
// before the file it names.
const char* SiteDoing(Site site) {
  switch (site) {
    case Site::kConfigRead:
      return "reading";
    // Both closes read alike in words; the file name and the location pair tell them apart.
    case Site::kConfigClose:
    case Site::kUserClose:
      return "closing";
    case Site::kWriteBackReread:
      return "reading a record again, before its write-back, in";
    case Site::kWriteBackWrite:
      return "writing a phone number back to";
    case Site::kWriteBackSync:
      return "syncing a phone number's write-back to";
    case Site::kCountSize:
    case Site::kCompletionDivide:
      return "counting the records of";
    case Site::kJournalWrite:
      return "writing a line of the journal";
    case Site::kJournalSync:
      return "syncing the journal";
    case Site::kJournalClose:
      return "closing the journal";
    case Site::kJournalLock:
      return "locking the journal";
    case Site::kJournalDirectorySync:
      return "syncing the directory of the journal";
    case Site::kBaseIdentity:
      return "checking that the user base is still the file at";
  }
  return "";
}

}  // namespace

// Adds no line end to words, so the caller brings it, as StopWords does.
void FatalStop(int code, Site site, std::string words) {
  StopWithReport(code, SiteLocation(site), std::move(words));
}

std::string StopWords(Site site, std::string_view file, std::string_view why,
                      int64_t record) {
  std::string words = "tolvek: ";
  words += SiteDoing(site);
  words += ' ';
  words += file;
  // Records count from 0, so 0 is named too and only a negative value, the default -1, leaves this
  // out: 7 gives "FILE, record 7: why".
  if (record >= 0) words += ", record " + std::to_string(record);
  words += ": ";
  words += why;
  words += '\n';
  return words;
}

void CheckIo(const IoResult& result, Site site, const std::string& file,
             int64_t record) {
  // Looks at the error alone: a short read with error 0 passes, so callers compare value
  // themselves, as StillAsSeen does.
  if (result.error == 0) return;
  FatalStop(FailureCode(result.error), site,
            StopWords(site, file, HostMessage(result.error), record));
}

}  // namespace tolvek
