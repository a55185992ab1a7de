#include "gtk/view_drops.hpp"

namespace drovika::platform::gtk {
namespace {

constexpr const char* kTargetsKey = "drovika-drop-targets";
// The actions the engine's own drop target offers.
constexpr auto kDropActions =
    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);

// The engine's handlers stay connected; as a drop site again the view reaches them.
void on_drag_begin(GtkWidget* view, GdkDragContext*, gpointer) {
  auto* targets = static_cast<GtkTargetList*>(g_object_get_data(G_OBJECT(view), kTargetsKey));
  gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), nullptr, 0, kDropActions);
  gtk_drag_dest_set_target_list(view, targets);
}

void on_drag_end(GtkWidget* view, GdkDragContext*, gpointer) { gtk_drag_dest_unset(view); }

}  // namespace

void accept_own_drops_only(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkTargetList* targets = gtk_drag_dest_get_target_list(widget);
  if (!targets) return;  // the engine takes no drops at all
  g_object_set_data_full(G_OBJECT(view), kTargetsKey, gtk_target_list_ref(targets),
                         reinterpret_cast<GDestroyNotify>(gtk_target_list_unref));
  gtk_drag_dest_unset(widget);
  g_signal_connect(widget, "drag-begin", G_CALLBACK(on_drag_begin), nullptr);
  g_signal_connect(widget, "drag-end", G_CALLBACK(on_drag_end), nullptr);
}

}  // namespace drovika::platform::gtk
