/*
 * Covers a window's page with a card of text and a button, built from plain GTK widgets. The
 * constructor installs the style sheet, builds the widgets, connects two signals and lays the
 * result into the overlay; the destructor takes out both the widgets and the style sheet. A click
 * ends in the caller's callback, while a change of GTK's dark preference ends in apply_theme(),
 * which toggles the one style class that the dark rules depend on.
 */
#include "shell/gtk/recovery_notice.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr const char* kNoticeClass = "plumora-notice";
constexpr const char* kDarkClass = "dark";
// The constructor spells the same name out again after "notify::", so the two must change
// together.
constexpr const char* kThemeProperty = "gtk-application-prefer-dark-theme";

// The pages' colours in each appearance: their background, a card, text, muted text, accent.
constexpr const char* kCss = R"(
.plumora-notice { background-color: #f4f4f4; }
.plumora-notice.dark { background-color: #111111; }
.plumora-notice .card { background-color: #ffffff; border: 1px solid #dddddd; border-radius: 12px;
  padding: 28px 32px; box-shadow: 0 4px 18px rgba(0, 0, 0, 0.12); }
.plumora-notice.dark .card { background-color: #272727; border-color: #3a3a3a; }
.plumora-notice .card label { color: #222222; }
.plumora-notice.dark .card label { color: #eeeeee; }
.plumora-notice .card label.heading { font-weight: bold; font-size: 1.2em; }
.plumora-notice .card label.note { color: #666666; font-size: 0.9em; }
.plumora-notice.dark .card label.note { color: #aaaaaa; }
.plumora-notice button.reload { background-image: none; background-color: #007acc; border: none;
  border-radius: 6px; box-shadow: none; padding: 6px 22px; }
.plumora-notice.dark button.reload { background-color: #0078d4; }
.plumora-notice button.reload label { color: #ffffff; font-weight: bold; }
)";

// Wraps at about 48 characters, so a long message grows the card downwards, not sideways. A null
// `style_class` leaves the label with the card's plain text style. The label comes back with a
// floating reference, which the box it is packed into takes over.
GtkWidget* text_label(const std::string& text, const char* style_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  if (style_class != nullptr) {
    gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
  }
  return label;
}

}  // namespace

// `root_` sinks the floating reference and so owns the event box itself: the widget stays valid
// for the destructor even when the window has been destroyed first.
RecoveryNotice::RecoveryNotice(GtkOverlay* layer, const ExplainTermination& text,
                               std::function<void()> reload)
    : root_(GTK_WIDGET(g_object_ref_sink(gtk_event_box_new()))),
      css_(adopt(gtk_css_provider_new())),
      reload_(std::move(reload)) {
  gtk_css_provider_load_from_data(css_.get(), kCss, -1, nullptr);
  // The provider applies to the whole screen, not just to this widget. That is why the selectors
  // in kCss start with the notice's class: a bare `label` or `button` rule would restyle the rest
  // of the application.
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(root_.get()),
                                            GTK_STYLE_PROVIDER(css_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(gtk_widget_get_style_context(root_.get()), kNoticeClass);

  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_style_context_add_class(gtk_widget_get_style_context(card), "card");
  gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(card, GTK_ALIGN_CENTER);
  // Room at the top for the window buttons.
  gtk_widget_set_margin_top(card, 48);
  // The uneven margins shift the centred card: with 48 above and 24 below, it sits (48 - 24) / 2 =
  // 12 px under the middle.
  gtk_widget_set_margin_bottom(card, 24);
  gtk_widget_set_margin_start(card, 24);
  gtk_widget_set_margin_end(card, 24);
  gtk_box_pack_start(GTK_BOX(card), text_label(text.heading, "heading"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(card), text_label(text.message, nullptr), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(card), text_label(text.note, "note"), FALSE, FALSE, 0);
  GtkWidget* button = gtk_button_new_with_label(text.reload_label.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "reload");
  gtk_widget_set_halign(button, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(card), button, FALSE, FALSE, 4);
  gtk_container_add(GTK_CONTAINER(root_.get()), card);
  reload_clicked_ = connect(button, "clicked", on_reload, this);

  GtkSettings* settings = gtk_widget_get_settings(root_.get());
  theme_changed_ = connect(settings, "notify::gtk-application-prefer-dark-theme", on_theme, this);
  // The notify signal reports later changes only, so the present preference is read once here,
  // before the notice is shown.
  apply_theme();

  gtk_widget_show_all(root_.get());
  // Over the page, under the window buttons that were added to the layer before.
  gtk_overlay_add_overlay(layer, root_.get());
  gtk_overlay_reorder_overlay(layer, root_.get(), 0);
  // Focus is set through the enclosing window, so this has to follow the adding to the layer. The
  // keyboard can then press the button at once.
  gtk_widget_grab_focus(button);
}

RecoveryNotice::~RecoveryNotice() {
  // Gone with its window already, or taken off it now.
  if (GtkWidget* parent = gtk_widget_get_parent(root_.get()); parent != nullptr) {
    gtk_container_remove(GTK_CONTAINER(parent), root_.get());
  }
  // Needs the widget detached, as it is by now. Without a window around it GTK answers with the
  // default screen, which is also what the constructor got before adding the notice to the layer.
  gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(root_.get()),
                                               GTK_STYLE_PROVIDER(css_.get()));
}

void RecoveryNotice::on_reload(GtkButton*, gpointer self) {
  // The callback may destroy this notice: it runs from a copy.
  const auto reload = static_cast<RecoveryNotice*>(self)->reload_;
  // Nothing may use `self` from here on. An empty function would throw std::bad_function_call, so
  // the constructor must be given a callable one.
  reload();
}

void RecoveryNotice::on_theme(GObject*, GParamSpec*, gpointer self) {
  static_cast<RecoveryNotice*>(self)->apply_theme();
}

// The app's theme sets GTK's dark preference to the appearance it shows.
void RecoveryNotice::apply_theme() {
  // g_object_get writes through an untyped pointer, so this must be a gboolean, which is wider
  // than a C++ bool.
  gboolean dark = FALSE;
  g_object_get(gtk_widget_get_settings(root_.get()), kThemeProperty, &dark, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(root_.get());
  if (dark != FALSE) {
    gtk_style_context_add_class(style, kDarkClass);
  } else {
    // Removing a class that is not set does nothing, nor does adding one twice, so this may run
    // any number of times.
    gtk_style_context_remove_class(style, kDarkClass);
  }
}

}  // namespace plumora::shell::gtk
