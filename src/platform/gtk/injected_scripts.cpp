/*
 * Builds the two document-start scripts by splicing data, encoded as JSON, between a fixed head
 * and tail of JavaScript. The bridge script gets the window's key as a string literal, and the
 * request-body script gets the scheme list as an array literal of protocol strings. JSON strings
 * and arrays are valid JavaScript, so quotes or backslashes in the data stay inside the literal
 * instead of ending it.
 */
#include "platform/gtk/injected_scripts.hpp"

#include <nlohmann/json.hpp>

namespace qora::gtk {

namespace {

// The handler and JSON.parse are taken before any page script can replace them. The key lives in
// this closure only: invoke's own text names it without holding it.
constexpr const char* kCommandBridgePrefix = "(() => {\n  const key = ";

// invoke resolves with envelope.ok unless the answer has its own 'err' property, in which case it
// rejects with that value; an inherited 'err' is ignored. args is left out of the message when it
// is undefined. Without a qora handler nothing is defined. The property is frozen, non-writable
// and non-configurable, so a page cannot swap or redefine window.__QORA__.
constexpr const char* kCommandBridgeRest = R"JS(;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.qora;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const invoke = async (cmd, args) => {
    const text = await post(args === undefined ? { cmd, key } : { cmd, args, key });
    const envelope = parse(text);
    if (hasOwn.call(envelope, 'err')) throw envelope.err;
    return envelope.ok;
  };
  Object.defineProperty(window, '__QORA__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// The set holds protocol strings with their trailing colon, as URL.protocol reports them, such as
// "app:".
constexpr const char* kRequestBodyPrefix = "(() => {\n  const schemes = new Set(";

// ours resolves relative URLs against the page and treats unparsable ones as foreign. fetch
// re-reads a non-GET/HEAD Request to our schemes into an ArrayBuffer unless init brings its own
// body. It flattens a Blob or FormData init body, setting its content type only when the caller
// set none. XMLHttpRequest remembers each request's URL, whether it is asynchronous (third open
// argument not false) and whether Content-Type was set. A synchronous send of such a body throws,
// because flattening is asynchronous. quoted percent-encodes quotes, CR and LF so a field or file
// name cannot end its header line.
constexpr const char* kRequestBodyRest = R"JS();
  const ours = (url) => {
    try { return schemes.has(new URL(String(url), location.href).protocol); } catch (e) { return false; }
  };
  const risky = (body) => body instanceof Blob || body instanceof FormData;
  const encoder = new TextEncoder();
  const quoted = (text) => String(text).replace(/["\r\n]/g, (c) => encodeURIComponent(c));
  const multipart = async (form) => {
    const boundary = '----qora' + crypto.getRandomValues(new Uint32Array(4)).join('');
    const parts = [];
    for (const [name, value] of form.entries()) {
      if (typeof value === 'string') {
        parts.push(encoder.encode(`--${boundary}\r\nContent-Disposition: form-data; name="${quoted(name)}"\r\n\r\n${value}\r\n`));
      } else {
        parts.push(encoder.encode(`--${boundary}\r\nContent-Disposition: form-data; name="${quoted(name)}"; filename="${quoted(value.name || 'blob')}"\r\nContent-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`));
        parts.push(new Uint8Array(await value.arrayBuffer()));
        parts.push(encoder.encode('\r\n'));
      }
    }
    parts.push(encoder.encode(`--${boundary}--\r\n`));
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let offset = 0;
    for (const p of parts) { out.set(p, offset); offset += p.length; }
    return { buffer: out.buffer, type: 'multipart/form-data; boundary=' + boundary };
  };
  const flatten = async (body) =>
    body instanceof Blob ? { buffer: await body.arrayBuffer(), type: body.type } : multipart(body);

  const originalFetch = window.fetch;
  window.fetch = async function (input, init) {
    if (input instanceof Request) {
      const method = input.method.toUpperCase();
      if (ours(input.url) && !(init && 'body' in init) && method !== 'GET' && method !== 'HEAD') {
        const buffer = await input.clone().arrayBuffer();
        input = new Request(input, { body: buffer });
      }
    } else if (init && risky(init.body) && ours(input)) {
      const { buffer, type } = await flatten(init.body);
      const headers = new Headers(init.headers || {});
      if (type && !headers.has('content-type')) headers.set('content-type', type);
      init = Object.assign({}, init, { body: buffer, headers });
    }
    return originalFetch.call(this, input, init);
  };

  const xhr = XMLHttpRequest.prototype;
  const originalOpen = xhr.open;
  const originalSend = xhr.send;
  const originalSetHeader = xhr.setRequestHeader;
  const targets = new WeakMap();
  xhr.open = function (method, url, ...rest) {
    targets.set(this, { url, async: rest.length === 0 || rest[0] !== false, typed: false });
    return originalOpen.call(this, method, url, ...rest);
  };
  xhr.setRequestHeader = function (name, value) {
    const target = targets.get(this);
    if (target && String(name).toLowerCase() === 'content-type') target.typed = true;
    return originalSetHeader.call(this, name, value);
  };
  xhr.send = function (body) {
    const target = targets.get(this);
    if (!target || !risky(body) || !ours(target.url)) return originalSend.call(this, body);
    if (!target.async) throw new DOMException('Corps de requête non pris en charge.', 'NotSupportedError');
    flatten(body).then(({ buffer, type }) => {
      if (type && !target.typed) originalSetHeader.call(this, 'Content-Type', type);
      originalSend.call(this, buffer);
    });
  };

  // A form that posts files to our schemes navigates with such a body, which no script can
  // rewrite: the submission is refused instead.
  const carriesFiles = (form) =>
    Array.from(form.elements).some((field) => field.type === 'file' && field.files && field.files.length > 0);
  const refused = (form, submitter) => {
    const action = (submitter && submitter.formAction) || form.action;
    const method = ((submitter && submitter.formMethod) || form.method || 'get').toLowerCase();
    return method === 'post' && ours(action) && carriesFiles(form);
  };
  window.addEventListener('submit', (event) => {
    if (refused(event.target, event.submitter)) {
      event.preventDefault();
      console.warn('Envoi de fichiers par formulaire non pris en charge.');
    }
  }, true);
  const formPrototype = HTMLFormElement.prototype;
  const originalSubmit = formPrototype.submit;
  formPrototype.submit = function () {
    if (refused(this, null)) {
      console.warn('Envoi de fichiers par formulaire non pris en charge.');
      return;
    }
    return originalSubmit.call(this);
  };
})();
)JS";

}  // namespace

std::string command_bridge_script(const std::string& key) {
  // dump() gives a quoted, escaped literal: the key a"b becomes "a\"b", so the closure's const key
  // holds exactly the given text.
  return kCommandBridgePrefix + nlohmann::json(key).dump() + kCommandBridgeRest;
}

std::string request_body_script(const std::vector<std::string>& schemes) {
  nlohmann::json protocols = nlohmann::json::array();
  // Each scheme gets the colon that URL.protocol includes, so {"app"} becomes ["app:"]. An empty
  // list matches no URL and leaves every request untouched.
  for (const auto& scheme : schemes) protocols.push_back(scheme + ":");
  return kRequestBodyPrefix + protocols.dump() + kRequestBodyRest;
}

}  // namespace qora::gtk
