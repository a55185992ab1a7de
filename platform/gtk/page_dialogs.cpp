#include "gtk/page_dialogs.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/text_cap.hpp"

namespace drovika::platform::gtk {
namespace {

// The shell's own texts, not the page's: the page's texts say what is asked.
constexpr DialogTexts kFrench{.ok = "OK", .yes = "Oui", .no = "Non", .cancel = "Annuler"};
constexpr DialogTexts kArabic{.ok = "حسنًا", .yes = "نعم", .no = "لا", .cancel = "إلغاء"};

constexpr const char* kEntryKey = "drovika-page-dialog-entry";

// A page's text can be as long as the page likes (an order reference from the back end): the
// dialog shows its start, wrapped within the window's monitor, with the buttons always in view.
constexpr std::size_t kMaxMessageCharacters = 2000;
constexpr int kMessageWidthCharacters = 60;
// Room the dialog needs beside its text: frame, margins, buttons.
constexpr int kFrameRoomWidth = 96;
constexpr int kFrameRoomHeight = 200;
constexpr int kSmallestTextArea = 120;

bool is_arabic(const std::string& language) {
  return language == "ar" || language.starts_with("ar-");
}

// GTK3 widgets do not take their direction from their container.
void set_direction(GtkWidget* widget, GtkTextDirection direction) {
  gtk_widget_set_direction(widget, direction);
  if (!GTK_IS_CONTAINER(widget)) return;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        set_direction(child, static_cast<GtkTextDirection>(GPOINTER_TO_INT(data)));
      },
      GINT_TO_POINTER(direction));
}

std::string capped_message(const char* message) {
  const std::string_view text = message ? message : "";
  std::string shown = capped_text(text, kMaxMessageCharacters);
  if (shown.size() < text.size()) shown += "…";
  return shown;
}

// The work area of the monitor that holds `parent` (or the primary one).
std::optional<GdkRectangle> work_area_of(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkWindow* window = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The message label wraps anywhere a word is too long for a line, and scrolls within the
// monitor's work area when it is taller.
void bound_message(GtkMessageDialog* dialog, GtkWindow* parent) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* label =
      children && GTK_IS_LABEL(children->data) ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  if (!label) return;
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), kMessageWidthCharacters);
  // Without a width in characters GTK finds a wrapping label's smallest width by laying it out
  // at width 0: one line per character of a long word, each shaped anew (over a second of the
  // main thread for 2,000). A text longer than a line fills a line anyway.
  if (g_utf8_strlen(gtk_label_get_text(GTK_LABEL(label)), -1) > kMessageWidthCharacters)
    gtk_label_set_width_chars(GTK_LABEL(label), kMessageWidthCharacters);
  // A reference cut across lines must read as it is: no hyphen where Pango breaks a word.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  if (const auto work = work_area_of(parent)) {
    gtk_scrolled_window_set_max_content_width(
        scrolled, std::max(work->width - kFrameRoomWidth, kSmallestTextArea));
    gtk_scrolled_window_set_max_content_height(
        scrolled, std::max(work->height - kFrameRoomHeight, kSmallestTextArea));
  }
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(area), label);
  gtk_container_add(GTK_CONTAINER(scroller), label);
  g_object_unref(label);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(area), scroller, 0);
  gtk_widget_show(scroller);
}

// Adds the buttons of `kind` and returns the one that Return presses.
GtkWidget* add_buttons(GtkDialog* dialog, PageDialogKind kind, const DialogTexts& texts) {
  gint default_response = GTK_RESPONSE_OK;
  switch (kind) {
    case PageDialogKind::Alert:
      gtk_dialog_add_button(dialog, texts.ok, GTK_RESPONSE_OK);
      break;
    case PageDialogKind::Confirm:
      // The pages ask yes-or-no questions ("Annuler cette commande ?"), where a button
      // "Annuler" would read both ways. They ask before something is undone (an order
      // cancelled, refused): Return alone must not do it.
      gtk_dialog_add_button(dialog, texts.no, GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, texts.yes, GTK_RESPONSE_OK);
      default_response = GTK_RESPONSE_CANCEL;
      break;
    case PageDialogKind::Prompt:
      gtk_dialog_add_button(dialog, texts.cancel, GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, texts.ok, GTK_RESPONSE_OK);
      break;
  }
  gtk_dialog_set_default_response(dialog, default_response);
  return gtk_dialog_get_widget_for_response(dialog, default_response);
}

void add_entry(GtkMessageDialog* dialog, const char* default_text) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), default_text ? default_text : "");
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(dialog)), entry, FALSE, FALSE, 0);
  gtk_widget_show(entry);
  g_object_set_data(G_OBJECT(dialog), kEntryKey, entry);
}

std::optional<PageDialogKind> kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return PageDialogKind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return PageDialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return PageDialogKind::Prompt;
    default:
      return std::nullopt;
  }
}

// One page dialog waiting for the merchant's answer; the dialog widget owns it.
struct Pending {
  WebKitScriptDialog* script;
  GtkEntry* entry;
  bool answered = false;
};

void answer(Pending& pending, bool accepted) {
  if (pending.answered) return;
  pending.answered = true;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(pending.script);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(pending.script, accepted);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted) {
    // Left unset, the page's prompt() gives null, as when cancelled.
    webkit_script_dialog_prompt_set_text(pending.script, gtk_entry_get_text(pending.entry));
  }
  webkit_script_dialog_close(pending.script);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  answer(*static_cast<Pending*>(data), response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also when the window goes first: the page then gets a refusal.
void on_destroy(GtkWidget*, gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  answer(*pending, false);
  webkit_script_dialog_unref(pending->script);
}

}  // namespace

const DialogTexts& dialog_texts_for(const DocumentLanguage& document) {
  return is_arabic(document.language) ? kArabic : kFrench;
}

bool is_right_to_left(const DocumentLanguage& document) {
  if (document.direction == "rtl") return true;
  if (document.direction == "ltr") return false;
  return is_arabic(document.language);
}

GtkWidget* build_page_dialog(GtkWindow* parent, bool parent_on_top, PageDialogKind kind,
                             const char* message, const char* default_text,
                             const DocumentLanguage& document) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      kind == PageDialogKind::Alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "%s", capped_message(message).c_str());
  GtkWindow* window = GTK_WINDOW(dialog);
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(window, title ? title : "");
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  // Wide enough for the window's title to show whole in the frame.
  gtk_window_set_default_size(window, 360, -1);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  // The floating panels stay above other windows; their questions must not hide behind them.
  if (parent_on_top) gtk_window_set_keep_above(window, TRUE);
  bound_message(GTK_MESSAGE_DIALOG(dialog), parent);
  if (kind == PageDialogKind::Prompt) add_entry(GTK_MESSAGE_DIALOG(dialog), default_text);
  GtkWidget* default_button = add_buttons(GTK_DIALOG(dialog), kind, dialog_texts_for(document));
  // The focus starts where Return gives the default answer, never on the page's text (which
  // the merchant may select).
  GtkEntry* entry = page_dialog_entry(dialog);
  gtk_widget_grab_focus(entry ? GTK_WIDGET(entry) : default_button);
  set_direction(dialog, is_right_to_left(document) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  return dialog;
}

GtkEntry* page_dialog_entry(GtkWidget* dialog) {
  return static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(dialog), kEntryKey));
}

bool show_page_dialog(GtkWindow* parent, bool parent_on_top, WebKitScriptDialog* script,
                      const DocumentLanguage& document) {
  const auto kind = kind_of(webkit_script_dialog_get_dialog_type(script));
  if (!kind) return false;
  GtkWidget* dialog = build_page_dialog(
      parent, parent_on_top, *kind, webkit_script_dialog_get_message(script),
      *kind == PageDialogKind::Prompt ? webkit_script_dialog_prompt_get_default_text(script)
                                      : nullptr,
      document);
  auto pending = std::make_unique<Pending>(
      Pending{.script = webkit_script_dialog_ref(script), .entry = page_dialog_entry(dialog)});
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.get());
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending.release());
  gtk_widget_show(dialog);
  return true;
}

}  // namespace drovika::platform::gtk
