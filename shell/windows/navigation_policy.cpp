#include "shell/windows/navigation_policy.hpp"

#include <string_view>

#include "shell/assets/own_origin.hpp"

namespace brevino::shell {
namespace {

// A frame's own empty or inline document (an iframe's srcdoc). The web view does not say
// which frame a navigation is for, so the top frame may go there too; such a document is
// not one of our pages for the bridge or the commands.
bool inline_document(std::string_view uri) { return uri == "about:blank" || uri == "about:srcdoc"; }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && (is_own_origin(uri) || inline_document(uri))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_to_own_origin(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace brevino::shell
