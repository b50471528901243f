/* What the floor programs share: one bare WebKitGTK window on a page of the "floor" scheme, and
   the UI process's resident memory printed before the page's work and at the end (its peak). */
#ifndef QORA_FLOOR_H
#define QORA_FLOOR_H
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <string.h>

static void print_memory(const char *tag) {
  FILE *f = fopen("/proc/self/status", "r");
  char line[256];
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, "VmHWM", 5) || !strncmp(line, "VmRSS", 5)) printf("%s %s", tag, line);
  fclose(f);
  fflush(stdout);
}

static void answer_html(WebKitURISchemeRequest *request, const char *page) {
  GInputStream *body = g_memory_input_stream_new_from_data(g_strdup(page), -1, g_free);
  webkit_uri_scheme_request_finish(request, body, -1, "text/html");
  g_object_unref(body);
}

/* Shows "floor://x/" until the program quits itself, or for 60 s; `on_title`, when given,
   follows the page's title. */
static void run_floor_page(GCallback on_title) {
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
