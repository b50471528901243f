#pragma once
// Finds a widget of a given type below another, depth first: scenarios use it to reach the web
// view or the menu bar inside a window.
#include <gtk/gtk.h>

namespace qora::scenario {

template <typename T>
T* find_child(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return reinterpret_cast<T*>(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  T* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next) {
    found = find_child<T>(GTK_WIDGET(child->data), type);
  }
  g_list_free(children);
  return found;
}

}  // namespace qora::scenario
