#include "platform/gtk/test_authority.hpp"

#ifdef QORA_TEST_AUTHORITY
#include "test_authority_pem.inc"  // kTestAuthorityPem, generated at configure time
#endif

namespace qora::gtk {

#ifdef QORA_TEST_AUTHORITY
namespace {

// The engine refused the server's certificate. When it verifies against the test authority for
// the failing page's host, that certificate is allowed for the host and the page loads again.
gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* failing_uri,
                                        GTlsCertificate* certificate, GTlsCertificateFlags,
                                        gpointer) {
  GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return FALSE;
  gboolean handled = FALSE;
  GTlsCertificate* authority = g_tls_certificate_new_from_pem(kTestAuthorityPem, -1, nullptr);
  const char* host = g_uri_get_host(uri);
  if (authority && host) {
    const int port = g_uri_get_port(uri);
    GSocketConnectable* identity = g_network_address_new(host, port > 0 ? port : 443);
    if (g_tls_certificate_verify(certificate, identity, authority) == 0) {
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                        certificate, host);
      webkit_web_view_load_uri(view, failing_uri);
      handled = TRUE;
    }
    g_object_unref(identity);
  }
  if (authority) g_object_unref(authority);
  g_uri_unref(uri);
  return handled;
}

}  // namespace

void trust_test_authority(WebKitWebView* view) {
  g_signal_connect(view, "load-failed-with-tls-errors",
                   G_CALLBACK(on_load_failed_with_tls_errors), nullptr);
}
#else
void trust_test_authority(WebKitWebView*) {}
#endif

}  // namespace qora::gtk
