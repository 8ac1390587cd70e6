// The words of the question a close asks while a take is not saved. The page hands over
// its own, in the interface language; the shell's English stands in for any it lacks.
#pragma once

#include <string>

#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell {

struct CloseTexts {
  std::string question;  // the question's headline
  std::string detail;    // below it: what closing now means
  std::string wait;      // button: wait for the take, then close
  std::string give_up;   // button: close at once without it
  std::string waiting;   // the headline once the user chose to wait
};

CloseTexts english_close_texts();

// The page's texts (the JSON text it gives, an object of those members under their
// message names) over `fallback`: a member that is missing, not a string, empty or
// longer than a sentence keeps the fallback's. Button texts get their underscores
// doubled, so none of them becomes a mnemonic.
CloseTexts close_texts_from(std::string_view page_json, const CloseTexts& fallback);

}  // namespace brevino::shell
