#include "shell/gtk/window_buttons.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr int kButtonsInsetX = 12;
// The strip holding the buttons is one button high plus 21 px; the buttons sit centred in it.
constexpr int kStripExtraHeight = 21;
// The page's own title bar: a secondary press this close to the top opens the window menu.
constexpr double kPageTitleBarHeight = 36;

int strip_margin_top() {
  return kStripExtraHeight / 2;
}

void set_accessible_name(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

void set_icon(GtkWidget* button, const char* icon) {
  gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_MENU));
}

void style_as_title_button(GtkWidget* button) {
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "titlebutton");
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  // The keyboard stays with the page; F10 opens the menu.
  gtk_widget_set_can_focus(button, FALSE);
}

}  // namespace

WindowButtons::WindowButtons(GtkWindow* window, GtkOverlay* overlay, const WindowOptions& options,
                             Actions actions)
    : window_(window), options_(options), actions_(std::move(actions)) {
  strip_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(strip_, GTK_ALIGN_START);
  gtk_widget_set_valign(strip_, GTK_ALIGN_START);
  gtk_widget_set_margin_start(strip_, kButtonsInsetX);
  gtk_widget_set_margin_top(strip_, strip_margin_top());
  gtk_widget_set_name(strip_, "window-buttons");

  close_ = add_button("window-close-symbolic", "close", "Close");
  minimize_ = add_button("window-minimize-symbolic", "minimize", "Minimize");
  maximize_ = add_button("window-maximize-symbolic", "maximize", "Maximize");
  leave_fullscreen_ = add_button("view-restore-symbolic", "fullscreen", "Leave Full Screen");
  gtk_widget_set_tooltip_text(leave_fullscreen_, "Leave Full Screen");
  gtk_widget_set_sensitive(close_, options_.closable);
  gtk_widget_set_sensitive(minimize_, options_.minimizable);
  gtk_widget_set_sensitive(maximize_, may_zoom(options_));
  gtk_widget_hide(leave_fullscreen_);

  g_signal_connect_swapped(close_, "clicked", G_CALLBACK(gtk_window_close), window_);
  g_signal_connect_swapped(minimize_, "clicked", G_CALLBACK(gtk_window_iconify), window_);
  g_signal_connect_swapped(leave_fullscreen_, "clicked", G_CALLBACK(gtk_window_unfullscreen),
                           window_);
  g_signal_connect(maximize_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<WindowButtons*>(self)->actions_.toggle_maximize();
                   }),
                   this);
  gtk_widget_show(strip_);
  gtk_overlay_add_overlay(overlay, strip_);

  menu_button_ = gtk_menu_button_new();
  set_icon(menu_button_, "open-menu-symbolic");
  style_as_title_button(menu_button_);
  // A menu rather than a popover: it shows each item's shortcut.
  gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(menu_button_), FALSE);
  gtk_widget_set_halign(menu_button_, GTK_ALIGN_END);
  gtk_widget_set_valign(menu_button_, GTK_ALIGN_START);
  gtk_widget_set_margin_end(menu_button_, kButtonsInsetX);
  gtk_widget_set_margin_top(menu_button_, strip_margin_top());
  gtk_widget_set_name(menu_button_, "menu-button");
  gtk_widget_set_tooltip_text(menu_button_, "Main Menu");
  set_accessible_name(menu_button_, "Main Menu");
  gtk_overlay_add_overlay(overlay, menu_button_);
  connections_.push_back(connect(menu_button_, "toggled", on_menu_toggled, this));
  connections_.push_back(connect(menu_button_, "size-allocate", on_menu_allocated, this));
  apply_visibility();
}

WindowButtons::~WindowButtons() {
  if (open_source_ != 0) g_source_remove(open_source_);
}

GtkWidget* WindowButtons::add_button(const char* icon, const char* style_class, const char* name) {
  GtkWidget* button = gtk_button_new();
  set_icon(button, icon);
  style_as_title_button(button);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), style_class);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  set_accessible_name(button, name);
  gtk_widget_show(button);
  gtk_container_add(GTK_CONTAINER(strip_), button);
  return button;
}

void WindowButtons::set_menu_model(GMenuModel* model) {
  has_menu_ = model != nullptr;
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menu_button_), model);
  // The button sits at the window's right edge: the menu opens leftwards from it.
  if (GtkMenu* menu = gtk_menu_button_get_popup(GTK_MENU_BUTTON(menu_button_))) {
    gtk_widget_set_halign(GTK_WIDGET(menu), GTK_ALIGN_END);
  }
  apply_visibility();
}

void WindowButtons::set_wanted_visible(bool visible) {
  wanted_visible_ = visible;
  apply_visibility();
}

void WindowButtons::follow_state(GdkWindowState state) {
  state_ = state;
  const bool fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  const bool maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // Minimise and maximize do nothing in full screen; leaving it does.
  gtk_widget_set_visible(minimize_, !fullscreen);
  gtk_widget_set_visible(maximize_, !fullscreen);
  gtk_widget_set_visible(leave_fullscreen_, fullscreen);
  set_icon(maximize_, maximized ? "window-restore-symbolic" : "window-maximize-symbolic");
  set_accessible_name(maximize_, maximized ? "Restore" : "Maximize");
}

// Opening the menu takes the focus from the page, and a page that fades its title bar on blur
// then asks to hide the strip: hiding the menu button would close the menu the user just opened.
// So the strip stays while the menu is open (or about to open) and follows the page's last
// request once it closes.
void WindowButtons::apply_visibility() {
  const bool menu_open = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(menu_button_));
  const bool visible = wanted_visible_ || menu_open || menu_requested_;
  gtk_widget_set_visible(strip_, visible);
  gtk_widget_set_visible(menu_button_, visible && has_menu_);
}

bool WindowButtons::open_menu() {
  if (!has_menu_) return false;
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(menu_button_))) return true;
  if (gtk_widget_get_mapped(menu_button_)) {
    popup_menu_now();
    return true;
  }
  // The menu pops up at its button, which needs a place on screen first.
  menu_requested_ = true;
  apply_visibility();
  return true;
}

void WindowButtons::popup_menu_now() {
  menu_requested_ = false;
  // A menu opened without a pointer press selects its first item, for the keyboard.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(menu_button_), TRUE);
}

void WindowButtons::on_menu_allocated(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* buttons = static_cast<WindowButtons*>(self);
  if (!buttons->menu_requested_ || buttons->open_source_ != 0) return;
  // Not from inside the layout pass: pop up once it is done.
  buttons->open_source_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* owner = static_cast<WindowButtons*>(data);
        owner->open_source_ = 0;
        if (owner->menu_requested_) owner->popup_menu_now();
        return G_SOURCE_REMOVE;
      },
      buttons);
}

void WindowButtons::on_menu_toggled(GtkToggleButton* button, gpointer self) {
  auto* buttons = static_cast<WindowButtons*>(self);
  // The button's tooltip would sit over the open menu.
  const bool open = gtk_toggle_button_get_active(button);
  gtk_widget_set_has_tooltip(GTK_WIDGET(button), !open);
  if (open) gtk_widget_trigger_tooltip_query(GTK_WIDGET(button));
  buttons->apply_visibility();
}

bool WindowButtons::handle_bar_press(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return false;
  // The bar shows exactly while the page wants the strip; without it the top is the flock's.
  if (!wanted_visible_ || event->y < 0 || event->y >= kPageTitleBarHeight) return false;
  window_menu_.popup(window_, options_, reinterpret_cast<GdkEvent*>(event));
  return true;
}

}  // namespace plumora::shell::gtk
