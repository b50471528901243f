/* What the floor programs share: one bare WebKitGTK window on a page of the "floor" scheme, and
   the UI process's resident memory printed before the page's work and at the end (its peak). */
#ifndef QORA_FLOOR_H
#define QORA_FLOOR_H
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <string.h>

static inline void print_memory(const char *tag) {
  FILE *f = fopen("/proc/self/status", "r");
  char line[256];
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, "VmHWM", 5) || !strncmp(line, "VmRSS", 5)) printf("%s %s", tag, line);
  fclose(f);
  fflush(stdout);
}

static inline void answer_html(WebKitURISchemeRequest *request, const char *page) {
  GInputStream *body = g_memory_input_stream_new_from_data(g_strdup(page), -1, g_free);
  webkit_uri_scheme_request_finish(request, body, -1, "text/html");
  g_object_unref(body);
}

static inline void on_floor_page(WebKitURISchemeRequest *request, gpointer page) { answer_html(request, page); }

/* Serves `page` as "floor://x/" and hands what it posts to `scheme` (a scheme of its own, with
   CORS, as the application's are) to `on_post`. */
static inline void serve_page_posting_to(const char *page, const char *scheme,
                                  WebKitURISchemeRequestCallback on_post) {
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", on_floor_page, (gpointer)page, NULL);
  webkit_web_context_register_uri_scheme(context, scheme, on_post, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), scheme);
}

/* Shows "floor://x/" until the program quits itself, or for 60 s; `on_title`, when given,
   follows the page's title. */
static inline void run_floor_page(GCallback on_title) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *view = webkit_web_view_new();
  if (on_title) g_signal_connect(view, "notify::title", on_title, NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://x/");
  print_memory("start");
  g_timeout_add(60000, (GSourceFunc)gtk_main_quit, NULL);
  gtk_main();
  print_memory("end");
}
#endif
