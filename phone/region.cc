/*
 * Turns a slot's number into its region's dashed form by calling two functions of a module loaded
 * at run time. A caller gets a Region from Named, which checks the code and loads the module, then
 * passes it to ApplyRegion; that reads the slot, asks Form for the new text and writes the slot
 * only when the text differs. The loaded module and the regions made are kept in function statics
 * for the whole run.
 */
#include "phone/region.h"

#include <map>
#include <memory>

#include "platform/platform.h"

namespace tolvek {

namespace {

constexpr char kModule[] = "tolvek-region.so";

// The module's face (region_module.cc).
using Known = int (*)(const char* code);
using Formed = int (*)(const char* code, const char* number, size_t length,
                       char* form, size_t room, size_t* form_length);
// Must equal the module's own kFormed; any other answer is read as kNotPossible.
constexpr int kFormed = 0;

struct Module {
  Known known = nullptr;
  Formed formed = nullptr;
  std::string why;  // why it could not be loaded
};

// The load is tried once, on the first call, through the Platform current at that moment; a
// failure is kept too, and not tried again.
const Module& TheModule() {
  static const Module module = [] {
    Module loaded;
    Platform& host = CurrentPlatform();
    loaded.known = reinterpret_cast<Known>(
        host.ModuleSymbol(kModule, "tolvek_region_known", &loaded.why));
    if (loaded.known) {
      loaded.formed = reinterpret_cast<Formed>(
          host.ModuleSymbol(kModule, "tolvek_region_form", &loaded.why));
    }
    // With one function missing neither is used, so Named's test of known alone also vouches for
    // formed, which Form calls unchecked.
    if (!loaded.formed) loaded.known = nullptr;
    return loaded;
  }();
  return module;
}

}  // namespace

const Region* Region::Named(std::string_view code, std::string* why) {
  std::string upper;
  for (char c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper += c;
  }
  if (upper.size() != 2 || upper[0] < 'A' || upper[0] > 'Z' ||
      upper[1] < 'A' || upper[1] > 'Z') {
    *why = "is not a country's two-letter code (ISO 3166: DE, FR, GB, US)";
    return nullptr;
  }
  const Module& module = TheModule();
  if (module.known == nullptr) {
    *why = "cannot be read: the numbering plans are not to be had (" +
           module.why + ")";
    return nullptr;
  }
  if (module.known(upper.c_str()) == 0) {
    *why = "names no country whose numbering plan is known";
    return nullptr;
  }
  // Keyed by the upper-case code, so "de" and "DE" give the same pointer.
  static std::map<std::string, std::unique_ptr<Region>> made;
  std::unique_ptr<Region>& region = made[upper];
  if (!region) region.reset(new Region(upper));
  return region.get();
}

RegionVerdict Region::Form(std::string_view number, std::string* form) const {
  char out[64];
  size_t length = 0;
  if (TheModule().formed(code_.c_str(), number.data(), number.size(), out,
                         sizeof out, &length) != kFormed) {
    return RegionVerdict::kNotPossible;
  }
  // The module reports the form's full length even where it copied only what out has room for, so
  // this test must come before out is read. "+442079460958" in DE forms +44-20-7946-0958, 16
  // characters, and stops here.
  if (length > kPhoneSlotMaximum) return RegionVerdict::kDoesNotFit;
  form->assign(out, length);
  return RegionVerdict::kReformatted;
}

RegionVerdict ApplyRegion(PhoneSlot slot, const Region& region) {
  const uint8_t length = slot.bytes[0];
  if (length == 0) return RegionVerdict::kEmpty;
  if (length > kPhoneSlotMaximum) return RegionVerdict::kPastSlot;
  const std::string_view number(reinterpret_cast<const char*>(slot.bytes) + 1,
                                length);
  std::string form;
  const RegionVerdict verdict = region.Form(number, &form);
  if (verdict != RegionVerdict::kReformatted) return verdict;
  if (form == number) return RegionVerdict::kInForm;
  AssignSlot(slot, form);
  return RegionVerdict::kReformatted;
}

}  // namespace tolvek
