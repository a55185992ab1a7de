#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace drovika::platform::gtk {

// What a page said of its document's language: the root element's `lang` and
// `dir` attributes (empty until the page reports them).
struct DocumentLanguage {
  std::string language;
  std::string direction;
};

// The texts of the shell's page dialogs, in the languages of the interface.
struct DialogTexts {
  const char* ok;
  const char* yes;
  const char* no;
  const char* cancel;
};

// Arabic for a document in Arabic, French for any other.
const DialogTexts& dialog_texts_for(const DocumentLanguage& document);
// Right to left when the document says so, or says nothing and is in Arabic.
bool is_right_to_left(const DocumentLanguage& document);

enum class PageDialogKind { Alert, Confirm, Prompt };

// The dialog of a page's alert, confirm or prompt over `parent`, built but
// not shown: titled with the parent's title, in the document's direction,
// with the shell's buttons in its language. The page's OK answers
// GTK_RESPONSE_OK; a prompt's text is in `page_dialog_entry`.
GtkWidget* build_page_dialog(GtkWindow* parent, bool parent_on_top, PageDialogKind kind,
                             const char* message, const char* default_text,
                             const DocumentLanguage& document);
GtkEntry* page_dialog_entry(GtkWidget* dialog);

// Shows the page's dialog and answers the page once the merchant has: the
// page gets what the engine's own dialog would give. Returns false for the
// dialogs it leaves to the engine (a before-unload confirmation).
bool show_page_dialog(GtkWindow* parent, bool parent_on_top, WebKitScriptDialog* dialog,
                      const DocumentLanguage& document);

}  // namespace drovika::platform::gtk
