// The 124 commands the window `main` may invoke, as the program has always granted them,
// "plugin:<plugin>|<command>" in ascending order: what the manifests must resolve to.
#pragma once

#include <array>
#include <string_view>

namespace brevino::test_data {

// The array size is fixed. One key too many fails to compile, while one too few leaves an empty
// string_view at the end, so the size must change with the list. The group counts
// 8+1+4+3+5+22+2+8+24+1+12+4+30 add up to 124. Order compares whole keys, so webview sorts before
// window ('e' < 'i'), and set_banner_position sorts before show_banner. register_listener and
// remove_listener are granted for placard, yet the placard fuzz target expects its handler to
// decline them.
inline constexpr std::array<std::string_view, 124> kGrantedCommandKeys = {
    // app (8)
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|shell_version", "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    // dialog (1)
    "plugin:dialog|save",
    // event (4)
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // fs (3)
    "plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file",
    // image (5)
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    // menu (22)
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // opener (2)
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // path (8)
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join",
    "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // placard (24)
    "plugin:placard|configure", "plugin:placard|destroy", "plugin:placard|destroy_banner",
    "plugin:placard|destroy_interstitial", "plugin:placard|destroy_rewarded", "plugin:placard|get_consent_status",
    "plugin:placard|get_status", "plugin:placard|get_tracking_authorization_status", "plugin:placard|hide_banner",
    "plugin:placard|initialize", "plugin:placard|is_banner_visible", "plugin:placard|is_interstitial_ready",
    "plugin:placard|is_rewarded_ready", "plugin:placard|is_supported", "plugin:placard|load_interstitial",
    "plugin:placard|load_rewarded", "plugin:placard|register_listener", "plugin:placard|remove_listener",
    "plugin:placard|request_consent", "plugin:placard|request_tracking_authorization",
    "plugin:placard|set_banner_position", "plugin:placard|show_banner", "plugin:placard|show_interstitial",
    "plugin:placard|show_rewarded",
    // resources (1)
    "plugin:resources|close",
    // tray (12)
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    // webview (4)
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window (30)
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|scene_identifier", "plugin:window|set_fullscreen", "plugin:window|set_simple_fullscreen",
    "plugin:window|theme", "plugin:window|title"};

}  // namespace brevino::test_data
