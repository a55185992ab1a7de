#include "tray.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/text_cap.hpp"
#include "image_decode.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the only GTK way to an XEmbed tray icon that
// reports its clicks; the deprecation is confined to this file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace drovika::platform::gtk {
namespace {

std::optional<TrayEvent::Button> button_of(guint button) {
  switch (button) {
    case 1:
      return TrayEvent::Button::Left;
    case 2:
      return TrayEvent::Button::Middle;
    case 3:
      return TrayEvent::Button::Right;
    default:
      return std::nullopt;
  }
}

class StatusIcon final : public TrayIcon {
 public:
  StatusIcon(TrayIconOptions options, GdkPixbuf* image,
             std::function<void(const std::string&)> on_menu_item)
      : id_(std::move(options.id)),
        handler_(std::move(options.handler)),
        on_menu_item_(std::move(on_menu_item)),
        menu_on_left_click_(options.menu_on_left_click),
        icon_(gtk_status_icon_new_from_pixbuf(image)) {
    build_menu(options.menu);
    (void)set_tooltip(options.tooltip);
    // No gtk_status_icon_set_name: on an icon already shown it hides, unrealizes and shows the
    // icon's window again, after which GDK counts one thaw too many when the tray host maps
    // it (a Gdk-CRITICAL at every start). The window keeps the program's own class name.
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
    g_signal_connect(icon_, "activate", G_CALLBACK(on_activate), this);
  }

  ~StatusIcon() override {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  const std::string& id() const override { return id_; }

  Status set_tooltip(const std::string& tooltip) override {
    const std::string shown = capped_text(tooltip);
    gtk_status_icon_set_tooltip_text(icon_, shown.empty() ? nullptr : shown.c_str());
    return Status::ok();
  }

  Status set_icon(const RgbaImage& image) override {
    auto pixbuf = make_pixbuf(image);
    if (!pixbuf) return pixbuf.error();
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf->get());
    return Status::ok();
  }

 private:
  struct Entry {
    StatusIcon* owner;
    std::string id;
  };

  void build_menu(const Menu& menu) {
    if (menu.items.empty()) return;
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const auto& item : menu.items) {
      // A plain label: an underscore in the text is shown, not taken as a mnemonic.
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      auto& entry = entries_.emplace_back(std::make_unique<Entry>(Entry{this, item.id}));
      g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated), entry.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);
  }

  void popup(guint button, guint32 time) {
    if (!menu_) return;
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button,
                   time);
  }

  void report(const TrayEvent& event) {
    if (handler_) handler_(*this, event);
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    auto button = button_of(event->button);
    if (!button) return FALSE;
    TrayEvent tray_event;
    tray_event.button = *button;
    switch (event->type) {
      case GDK_BUTTON_PRESS:
        tray_event.state = TrayEvent::ButtonState::Down;
        break;
      case GDK_BUTTON_RELEASE:
        // GTK reports a double click as press, release, press, double press, release: the
        // second release ends the double click and is no click of its own (else a double
        // click would act twice).
        if (self->in_double_click_) tray_event.kind = TrayEvent::Kind::DoubleClick;
        self->in_double_click_ = false;
        tray_event.state = TrayEvent::ButtonState::Up;
        break;
      case GDK_2BUTTON_PRESS:
        self->in_double_click_ = true;
        tray_event.kind = TrayEvent::Kind::DoubleClick;
        tray_event.state = TrayEvent::ButtonState::Down;
        break;
      default:
        return FALSE;
    }
    self->report(tray_event);
    // Not consumed: GTK goes on to emit "activate" and "popup-menu".
    return FALSE;
  }

  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data) {
    static_cast<StatusIcon*>(data)->popup(button, time);
  }

  static void on_activate(GtkStatusIcon*, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    if (self->menu_on_left_click_) self->popup(1, gtk_get_current_event_time());
  }

  static void on_item_activated(GtkMenuItem*, gpointer data) {
    const auto* entry = static_cast<const Entry*>(data);
    if (entry->owner->on_menu_item_) entry->owner->on_menu_item_(entry->id);
  }

  std::string id_;
  TrayEventHandler handler_;
  std::function<void(const std::string&)> on_menu_item_;
  bool menu_on_left_click_;
  bool in_double_click_ = false;
  GtkStatusIcon* icon_;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace

Result<TrayHandle> make_status_icon(
    TrayIconOptions options, std::function<void(const std::string& menu_item_id)> on_menu_item) {
  if (options.id.empty()) return Error{"a tray icon needs an id"};
  auto pixbuf = make_pixbuf(options.icon);
  if (!pixbuf) return Error{"invalid tray icon: " + pixbuf.error().message};
  return TrayHandle(
      std::make_shared<StatusIcon>(std::move(options), pixbuf->get(), std::move(on_menu_item)));
}

}  // namespace drovika::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
