// A file manager's drag, for the shell's end-to-end tests: a small window
// titled "drovika-drag-source" whose whole area drags the URIs given on the
// command line as "text/uri-list" (and as plain text), the way a desktop's
// file manager offers files. The test moves the pointer with xdotool.

#include <gtk/gtk.h>

#include <string>

namespace {

std::string uri_list;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                      gpointer) {
  const auto* bytes = reinterpret_cast<const guchar*>(uri_list.data());
  const auto length = static_cast<gint>(uri_list.size());
  if (info == 0) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8, bytes, length);
  } else {
    gtk_selection_data_set_text(data, uri_list.c_str(), length);
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) uri_list += std::string(argv[i]) + "\r\n";

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drovika-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 1700, 40);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);

  const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                    {const_cast<gchar*>("text/plain"), 0, 1}};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 2, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
