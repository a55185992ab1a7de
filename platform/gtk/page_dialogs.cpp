#include "gtk/page_dialogs.hpp"

#include <memory>
#include <optional>

namespace drovika::platform::gtk {
namespace {

// The shell's own texts, not the page's: the page's texts say what is asked.
constexpr DialogTexts kFrench{.ok = "OK", .yes = "Oui", .no = "Non", .cancel = "Annuler"};
constexpr DialogTexts kArabic{.ok = "حسنًا", .yes = "نعم", .no = "لا", .cancel = "إلغاء"};

constexpr const char* kEntryKey = "drovika-page-dialog-entry";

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

void add_buttons(GtkDialog* dialog, PageDialogKind kind, const DialogTexts& texts) {
  switch (kind) {
    case PageDialogKind::Alert:
      gtk_dialog_add_button(dialog, texts.ok, GTK_RESPONSE_OK);
      break;
    case PageDialogKind::Confirm:
      // The pages ask yes-or-no questions ("Annuler cette commande ?"), where a button
      // "Annuler" would read both ways.
      gtk_dialog_add_button(dialog, texts.no, GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, texts.yes, GTK_RESPONSE_OK);
      break;
    case PageDialogKind::Prompt:
      gtk_dialog_add_button(dialog, texts.cancel, GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, texts.ok, GTK_RESPONSE_OK);
      break;
  }
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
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
      "%s", message ? message : "");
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
  if (kind == PageDialogKind::Prompt) add_entry(GTK_MESSAGE_DIALOG(dialog), default_text);
  add_buttons(GTK_DIALOG(dialog), kind, dialog_texts_for(document));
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
