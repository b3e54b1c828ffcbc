// Feeds arbitrary bytes to every decoder: the result must always be valid
// UTF-8, and encoding that result back must not crash (it may fail where
// the input held replaced bytes or characters the code page lacks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/CodePage.h"

namespace {

using zentrova::platform::CodePage;

constexpr CodePage kCodePages[] = {CodePage::Utf8, CodePage::Gbk,     CodePage::Big5,  CodePage::ShiftJis,
                                   CodePage::Uhc,  CodePage::Utf16Le, CodePage::Latin1};
constexpr size_t kMaxInput = 4096;  // names and texts are short; keep runs fast

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (CodePage cp : kCodePages) {
    std::string utf8 = zentrova::platform::ToUtf8(bytes, cp);
    if (!zentrova::platform::IsValidUtf8(utf8)) std::abort();
    for (CodePage target : kCodePages) (void)zentrova::platform::FromUtf8(utf8, target);
  }
  if (zentrova::platform::IsValidUtf8(bytes)) {
    if (zentrova::platform::ToUtf8(bytes, CodePage::Utf8) != bytes) std::abort();
  }
  return 0;
}
