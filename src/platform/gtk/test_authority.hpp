#pragma once
// End-to-end tests run the platform's pages from a local HTTPS server whose certificate comes
// from a test authority. Only a build configured with that authority (QORA_TEST_TRUST_PEM) knows
// it; a normal build compiles this to nothing, so no switch at run time changes what it trusts.
#include <webkit2/webkit2.h>

namespace qora::gtk {

// In a test build, lets `view` load the pages of a server whose certificate verifies against the
// compiled-in test authority for the page's host. Does nothing in a normal build.
void trust_test_authority(WebKitWebView* view);

}  // namespace qora::gtk
