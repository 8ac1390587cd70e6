// Files and links dropped on the window. Left to the web view, a drop the page does not
// take makes it load the dropped address in place of the application's page; with the
// window's native drop handling on, the shell takes such drops itself and discards them.
#pragma once

#include <gtk/gtk.h>

#include <string_view>
#include <vector>

namespace brevino::shell {

// Whether a drag offers addresses (files or links), by the targets' names.
bool offers_addresses(const std::vector<std::string_view>& targets);

// Refuses every drop of addresses on `view` before the web view sees it.
void take_address_drops(GtkWidget* view);

}  // namespace brevino::shell
