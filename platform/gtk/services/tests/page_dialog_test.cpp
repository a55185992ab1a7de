/*
 * Checks the dialogs built for a page's alert, confirm and prompt. The title, parent and modality
 * come from the parent window, and the button labels and text direction from the page's language.
 * The message is shown as plain text cut at 2,000 characters, the size fits the monitor's work
 * area, and a set widget starts focused. Each case builds a dialog with build_page_dialog,
 * inspects it through GTK getters and page_dialog_entry, and destroys it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/page_dialogs.hpp"

namespace drovika::platform::gtk {
namespace {

// The label of the dialog's button for `response`; empty when it has none.
std::string button_label(GtkWidget* dialog, gint response) {
  // Null when no button carries that response, as with cancel on an alert, which then gives "".
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

// Whether `widget` and everything inside it reads in `direction`.
bool reads_in(GtkWidget* widget, GtkTextDirection direction) {
  // The widget itself must match before its children are looked at; a widget that is not a
  // container ends the recursion.
  if (gtk_widget_get_direction(widget) != direction) return false;
  if (!GTK_IS_CONTAINER(widget)) return true;
  bool all = true;
  // gtk_container_forall takes a function pointer and one data pointer, so the direction and the
  // result flag travel together in Check. The lambda captures nothing, so it converts to that
  // function pointer. forall also visits a container's internal children, so those count too.
  struct Check {
    GtkTextDirection direction;
    bool* all;
  } check{direction, &all};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* check = static_cast<Check*>(data);
        if (!reads_in(child, check->direction)) *check->all = false;
      },
      &check);
  return all;
}

struct Case {
  PageDialogKind kind;
  DocumentLanguage document;
  std::string cancel;  // the button that refuses, empty for an alert
  std::string ok;
  GtkTextDirection direction;
};

TEST(PageDialog, TitledWithTheWindowInThePagesLanguageAndDirection) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(parent), "Commandes actives");
  // The last three cases cover fallbacks. An empty language and "en" both give the French labels
  // left to right, and "ar" without a direction still gives right to left.
  const std::vector<Case> cases = {
      {PageDialogKind::Confirm, {"fr", "ltr"}, "Non", "Oui", GTK_TEXT_DIR_LTR},
      {PageDialogKind::Confirm, {"ar", "rtl"}, "لا", "نعم", GTK_TEXT_DIR_RTL},
      {PageDialogKind::Alert, {"fr", "ltr"}, "", "OK", GTK_TEXT_DIR_LTR},
      {PageDialogKind::Alert, {"ar", "rtl"}, "", "حسنًا", GTK_TEXT_DIR_RTL},
      {PageDialogKind::Prompt, {"fr", "ltr"}, "Annuler", "OK", GTK_TEXT_DIR_LTR},
      {PageDialogKind::Prompt, {"ar", "rtl"}, "إلغاء", "حسنًا", GTK_TEXT_DIR_RTL},
      // Before the page tells (the page file says "en"), and for a direction it does not give.
      {PageDialogKind::Confirm, {"", ""}, "Non", "Oui", GTK_TEXT_DIR_LTR},
      {PageDialogKind::Confirm, {"en", "ltr"}, "Non", "Oui", GTK_TEXT_DIR_LTR},
      {PageDialogKind::Confirm, {"ar", ""}, "لا", "نعم", GTK_TEXT_DIR_RTL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.language + "/" + c.document.direction + " " + c.ok);
    GtkWidget* dialog = build_page_dialog(GTK_WINDOW(parent), true, c.kind,
                                          "Annuler cette commande ? #A1", "7", c.document);
    // The dialog takes its title from the parent window.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Commandes actives");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), c.ok);
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), c.cancel);
    EXPECT_TRUE(reads_in(dialog, c.direction));
    GtkEntry* entry = page_dialog_entry(dialog);
    if (c.kind == PageDialogKind::Prompt) {
      ASSERT_NE(entry, nullptr);
      EXPECT_STREQ(gtk_entry_get_text(entry), "7");
    } else {
      EXPECT_EQ(entry, nullptr);
    }
    gtk_widget_destroy(dialog);
  }
  gtk_widget_destroy(parent);
}

TEST(PageDialog, ShowsTheMessageAsThePageWroteIt) {
  // Tags, a newline and an entity must come back verbatim with use-markup off, so nothing in the
  // page's text is interpreted as markup.
  const std::string message = "<b>Refuser</b> cette commande ?\n&amp;";
  GtkWidget* dialog =
      build_page_dialog(nullptr, false, PageDialogKind::Confirm, message.c_str(), nullptr, {});
  gchar* text = nullptr;
  gboolean markup = TRUE;
  g_object_get(dialog, "text", &text, "use-markup", &markup, nullptr);
  EXPECT_EQ(std::string(text), message);
  EXPECT_FALSE(markup);
  g_free(text);
  gtk_widget_destroy(dialog);
}

// The text the dialog shows: the page's own, or its first 2,000 characters and an ellipsis.
TEST(PageDialog, ShowsAtMostTwoThousandCharactersOfTheText) {
  const std::string arabic = "طلب";  // three characters of two bytes each
  std::string long_arabic;
  for (int i = 0; i < 1000; ++i) long_arabic += arabic;
  // Exactly 2,000 characters are kept whole, while 2,001 or more are cut to 2,000 plus an
  // ellipsis. The Arabic text is 3,000 two-byte characters, so 2,000 of them are 4,000 bytes,
  // hence substr(0, 4000).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(2000, 'A'), std::string(2000, 'A')},
      {std::string(2001, 'A'), std::string(2000, 'A') + "…"},
      {std::string(1'000'000, 'A'), std::string(2000, 'A') + "…"},
      // Cut between characters, never inside one.
      {long_arabic, long_arabic.substr(0, 4000) + "…"},
  };
  for (const auto& [message, shown] : cases) {
    SCOPED_TRACE(message.size());
    GtkWidget* dialog =
        build_page_dialog(nullptr, false, PageDialogKind::Alert, message.c_str(), nullptr, {});
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_EQ(std::string(text), shown);
    g_free(text);
    gtk_widget_destroy(dialog);
  }
}

// A text of one unbroken word still wraps: the dialog, buttons included, fits the work area.
TEST(PageDialog, FitsTheMonitorWithAnyText) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  // Falls back to the first monitor when the display names no primary one.
  if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  ASSERT_NE(monitor, nullptr);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  // The two long strings are single words with nowhere to break, yet the natural size must stay
  // within the work area.
  for (const std::string& message : {std::string(200'000, '7'), std::string(3001, 'R'),
                                     std::string("Annuler cette commande ?")}) {
    SCOPED_TRACE(message.size());
    GtkWidget* dialog =
        build_page_dialog(nullptr, false, PageDialogKind::Confirm, message.c_str(), nullptr, {});
    GtkRequisition minimum{}, natural{};
    gtk_widget_get_preferred_size(dialog, &minimum, &natural);
    EXPECT_LE(natural.width, work.width);
    EXPECT_LE(natural.height, work.height);
    gtk_widget_destroy(dialog);
  }
}

// Return alone answers no to a question, OK to an alert, and a prompt's text goes to its entry.
TEST(PageDialog, ConfirmationsStartOnNo) {
  // Each kind paired with the response whose button should be the default: cancel for a confirm,
  // OK for an alert or prompt.
  const std::vector<std::pair<PageDialogKind, gint>> cases = {
      {PageDialogKind::Confirm, GTK_RESPONSE_CANCEL},
      {PageDialogKind::Alert, GTK_RESPONSE_OK},
      {PageDialogKind::Prompt, GTK_RESPONSE_OK},
  };
  for (const auto& [kind, first] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    GtkWidget* dialog =
        build_page_dialog(nullptr, false, kind, "Annuler cette commande ?", "", {"fr", "ltr"});
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), first);
    EXPECT_TRUE(gtk_widget_has_default(button));
    GtkWidget* entry = GTK_WIDGET(page_dialog_entry(dialog));
    // Focus goes to the entry when the dialog has one (a prompt), otherwise to the default button.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), entry ? entry : button);
    gtk_widget_destroy(dialog);
  }
}

}  // namespace
}  // namespace drovika::platform::gtk
