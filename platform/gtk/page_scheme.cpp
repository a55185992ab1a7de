/*
 * Serves the page scheme from the asset provider. A request for the page host, with no user info
 * and no explicit port, becomes a GTask: serve_on_worker runs the provider on a worker thread,
 * then finish_request builds the WebKit response in the task's callback. ServeJob carries the
 * provider, URL and response between the two halves and is deleted with the task. Registration
 * also marks the scheme secure and CORS-enabled.
 */
#include "gtk/page_scheme.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <string>

namespace drovika::platform::gtk {
namespace {

// The shared_ptr keeps the provider alive while a worker still uses it, even if the scheme's own
// copy is destroyed meanwhile.
struct ServeJob {
  std::shared_ptr<const AssetProvider> assets;
  std::string url;
  PageResponse response;
};

// The host is compared case-insensitively. A URI that fails to parse, has user info or names any
// port is not ours.
bool is_page_host(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* host = g_uri_get_host(parsed);
  const bool ours = host && g_ascii_strcasecmp(host, kPageHost) == 0 &&
                    g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
  g_uri_unref(parsed);
  return ours;
}

// An exception from serve becomes a 500 with an empty body, so the request is still finished.
void serve_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ServeJob*>(data);
  try {
    job->response = job->assets->serve(job->url);
  } catch (const std::exception&) {
    job->response = PageResponse{500, "text/plain", {}, {}};
  }
  g_task_return_boolean(task, TRUE);
}

// g_bytes_new copies the body, and the response length is that body's size. Page headers are
// applied with replace, so for a repeated name the last value wins.
void finish_request(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<ServeJob*>(g_task_get_task_data(G_TASK(result)));
  PageResponse& page = job->response;
  const gsize length = page.body.size();
  GBytes* bytes = g_bytes_new(page.body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  if (!page.content_type.empty())
    webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The page origin is allowed by default, only when the provider did not set this header itself.
  if (!soup_message_headers_get_one(headers, "Access-Control-Allow-Origin")) {
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "drovika://app");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<std::shared_ptr<const AssetProvider>*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A missing provider or a foreign host ends the request with not-found and starts no worker.
  if (!assets || !is_page_host(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page at %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GTask* task = g_task_new(request, nullptr, finish_request, nullptr);
  // The task owns the job and deletes it when the task is finalized.
  g_task_set_task_data(task, new ServeJob{assets, uri, {}},
                       [](gpointer job) { delete static_cast<ServeJob*>(job); });
  g_task_run_in_thread(task, serve_on_worker);
  g_object_unref(task);
}

}  // namespace

// WebKit owns the heap copy of the shared_ptr and deletes it through the destroy callback when the
// scheme goes away.
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const AssetProvider> assets) {
  webkit_web_context_register_uri_scheme(
      context, kPageScheme, on_page_request,
      new std::shared_ptr<const AssetProvider>(std::move(assets)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const AssetProvider>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace drovika::platform::gtk
