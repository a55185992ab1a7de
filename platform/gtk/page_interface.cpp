/*
 * Builds the document-start script that gives one web view its bridge to the shell, and the text
 * that hands an event to that bridge's listeners. The script template has three markers, which
 * page_interface_script replaces with the JSON-quoted origin, label and nonce. At run time the
 * script sends each call as a JSON envelope carrying the token through the message handler,
 * reports the root element's lang and dir, and keeps the listeners that event_delivery_script's
 * call reaches. make_nonce supplies the token that the script and the shell share.
 */
#include "gtk/page_interface.hpp"

#include <nlohmann/json.hpp>

#include <random>

namespace drovika::platform::gtk {
namespace {

// The script defines nothing unless the message handler exists, the shell object is not yet
// defined and the page's origin equals the substituted one. Binary arguments go as base64 built in
// slices of 0x8000 bytes, so String.fromCharCode.apply never gets too many arguments. Repeated
// lang/dir reports are dropped by comparing the pair joined with a newline. If the root element
// does not exist yet, an observer on the document waits for it. Unlistening deletes the listener
// locally before it tells the shell, so a second call does nothing. Both globals are non-writable
// and non-configurable, so the page cannot replace them.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.drovika;
  if (!channel || window.__drovikaShell || location.origin !== __ORIGIN__) return;
  const post = channel.postMessage.bind(channel);
  const label = __LABEL__;
  const token = __NONCE__;
  const listeners = new Map();

  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  const invoke = (cmd, args) => {
    if (typeof cmd !== "string") return Promise.reject(new Error("the command name must be a string"));
    // A flat envelope: the shell checks the token before it reads the arguments' text.
    const message = { token, cmd };
    try {
      if (args instanceof ArrayBuffer) {
        message.bytes = toBase64(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        const text = JSON.stringify(args === undefined ? {} : args);
        if (text !== undefined) message.args = text;
      }
    } catch (error) {
      return Promise.reject(new Error(`invalid args for command ${cmd}: ${error.message}`));
    }
    return post(JSON.stringify(message)).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw new Error(answer.error);
    });
  };

  // The shell's own dialogs speak the page's language: it learns it from the root element.
  let reported = null;
  const report = () => {
    const root = document.documentElement;
    if (!root) return;
    const lang = root.getAttribute("lang") || "";
    const dir = root.getAttribute("dir") || "";
    if (reported === lang + "\n" + dir) return;
    reported = lang + "\n" + dir;
    post(JSON.stringify({ token, lang, dir })).catch(() => {});
  };
  const watchRoot = () => {
    if (!document.documentElement) return false;
    new MutationObserver(report).observe(document.documentElement, { attributes: true, attributeFilter: ["lang", "dir"] });
    report();
    return true;
  };
  if (!watchRoot()) {
    const waiting = new MutationObserver(() => {
      if (watchRoot()) waiting.disconnect();
    });
    waiting.observe(document, { childList: true });
  }

  const listen = async (event, handler) => {
    if (typeof handler !== "function") throw new TypeError("the event handler must be a function");
    const id = await invoke("plugin:event|listen", { event });
    listeners.set(id, { event, handler });
    return async () => {
      if (!listeners.delete(id)) return;
      await invoke("plugin:event|unlisten", { event, id });
    };
  };

  const deliver = (event, payload) => {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        // Reported like any uncaught page error, without stopping the other listeners.
        setTimeout(() => { throw error; });
      }
    }
  };

  const fixed = (value) => ({ value, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__drovikaShell", fixed(Object.freeze({ label, invoke, listen })));
  Object.defineProperty(window, "__drovikaShellDeliver", fixed(deliver));
})();
)JS";

// Replaces only the first occurrence, and the marker must be present; each marker appears once in
// kScript.
void replace(std::string& text, const std::string& marker, const std::string& value) {
  text.replace(text.find(marker), marker.size(), value);
}

std::string json_text(const std::string& value) {
  return nlohmann::json(value).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Each value is JSON-quoted before substitution, so, for example, an origin with a quote in it
// stays inside its string literal.
std::string page_interface_script(const std::string& label, const std::string& nonce,
                                  const std::string& origin) {
  std::string script = kScript;
  replace(script, "__ORIGIN__", json_text(origin));
  replace(script, "__LABEL__", json_text(label));
  replace(script, "__NONCE__", json_text(nonce));
  return script;
}

// Both arguments must already be JSON text. The && guard turns the call into nothing in documents
// where the script defined no delivery function, such as pages of another origin.
std::string event_delivery_script(const std::string& event_json, const std::string& payload_json) {
  return "window.__drovikaShellDeliver && window.__drovikaShellDeliver(" + event_json + ", " +
         payload_json + ");";
}

// 32 hex digits, each from one random_device draw taken modulo 16, give 128 random bits.
std::string make_nonce() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string nonce;
  for (int i = 0; i < 32; ++i) nonce.push_back(kHex[device() % 16]);
  return nonce;
}

}  // namespace drovika::platform::gtk
