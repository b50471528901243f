/*
 * Routes a chosen item's id to its action by comparing it with each known id in turn; an id that
 * matches none falls through every branch and does nothing.
 */
#include "menu/menu_event.hpp"

#include "files/files.hpp"
#include "menu/default_app.hpp"
#include "menu/menu_ids.hpp"
#include "menu/page_actions.hpp"
#include "menu/reload.hpp"
#include "menu/zoom.hpp"
#include "shell/windows.hpp"
#include "update/update_check.hpp"

namespace qora::menu {

void handle_menu_event(platform::App& app, const std::string& id) {
  // The prefix test comes first, so "page:sheet" opens the "sheet" row; "page:" alone leaves an
  // empty id that no row has.
  if (id.starts_with(kPagePrefix)) {
    open_menu_page(app, std::string_view(id).substr(kPagePrefix.size()));
  } else if (id == kFull) {
    open_full_platform(app);
  } else if (id == kServer) {
    shell::show_settings_window(app, true);
  } else if (id == kUpdate) {
    update::manual_update_check(app);
  } else if (id == kReload) {
    (void)reload_window(main_or_local_window(app));
  } else if (id == kZoomIn) {
    change_zoom(app, true, kZoomStep);
  } else if (id == kZoomOut) {
    change_zoom(app, true, -kZoomStep);
  } else if (id == kZoomReset) {
    change_zoom(app, false, 0.0);
  } else if (id == kDefaultApp) {
    change_default_application(app);
  } else if (id == kQuit) {
    files::request_quit(app);
  }
}

}  // namespace qora::menu
