/* What a bare WebKitGTK window costs when a page posts a large body to a custom scheme whose
   handler reads all of it (and keeps none): the floor that WebKit itself sets for an accepted
   write. usage: accepted_body_floor [MEGABYTES]   (default: 200)
   Prints the UI process's resident memory before the post and its peak. */
#include "floor.h"
#include <stdlib.h>
#include <string.h>

static void on_accepted(WebKitURISchemeRequest *request, gpointer data) {
  static char piece[1 << 20];
  gsize total = 0, got = 0;
  GInputStream *in = webkit_uri_scheme_request_get_http_body(request);
  while (in && g_input_stream_read_all(in, piece, sizeof piece, &got, NULL, NULL) && got > 0) total += got;
  if (in) g_object_unref(in);
  printf("read %lu\n", (unsigned long)total);
  GInputStream *answer = g_memory_input_stream_new_from_data(g_strdup("{}"), -1, g_free);
  webkit_uri_scheme_request_finish(request, answer, -1, "application/json");
  g_object_unref(answer);
  g_timeout_add(2000, (GSourceFunc)gtk_main_quit, NULL);
}

int main(int argc, char **argv) {
  int megabytes = argc > 1 ? atoi(argv[1]) : 200;
  char *page = g_strdup_printf(
      "<html><body><script>setTimeout(() => { const big = 'x'.repeat(%d * 1024 * 1024);"
      " fetch('accept://x/', {method: 'POST', mode: 'no-cors', body: big}).catch(() => {}); }, 300);"
      "</script></body></html>", megabytes);
  gtk_init(&argc, &argv);
  serve_page_posting_to(page, "accept", on_accepted);
  run_floor_page(NULL);
  return 0;
}
