#include "app/placard_slot.hpp"

namespace brevino::app {

shell::Plugin placard_plugin() {
  return shell::Plugin{"placard", /*page_script=*/"", /*invoke_handler=*/{}, /*setup=*/{}};
}

}  // namespace brevino::app
