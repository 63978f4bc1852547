/* gtk_fingers.c - fingers on a touch screen for a GTK 3 program that has a
 * WebKit web view (WebKitGTK's MiniBrowser in the web tests), loaded into it
 * as a GTK module (GTK_MODULES=/path/gtk_fingers.so).
 *
 * The module reads lines from the named pipe given in CARD_FINGERS_PIPE:
 *     begin|update|end ID X Y
 * (a finger ID put down, moved or lifted at the point X, Y of the web view,
 * in its pixels) and hands each to GTK as the touch event a touch screen
 * gives it (GDK_TOUCH_BEGIN, GDK_TOUCH_UPDATE, GDK_TOUCH_END), so that the web
 * view takes it as it takes a real finger: its own gestures, the page's touch
 * events, touch-action, scrolling and zooming. A line it cannot read is
 * reported on stderr and skipped.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>

static GIOChannel *pipe_channel;

static void find_web_view(GtkWidget *widget, gpointer found)
{
    GtkWidget **view = found;
    if (*view != NULL) return;
    if (g_str_has_prefix(G_OBJECT_TYPE_NAME(widget), "WebKitWebView")) {
        *view = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_web_view, found);
}

/* The web view, found once and kept while it lives. */
static GtkWidget *web_view(void)
{
    static GtkWidget *view;
    if (view != NULL) return view;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != NULL && view == NULL; l = l->next) find_web_view(GTK_WIDGET(l->data), &view);
    g_list_free(toplevels);
    if (view != NULL) g_object_add_weak_pointer(G_OBJECT(view), (gpointer *)&view);
    return view;
}

static void touch(GdkEventType type, int id, double x, double y)
{
    GtkWidget *view = web_view();
    GdkWindow *window = view != NULL ? gtk_widget_get_window(view) : NULL;
    if (window == NULL) {
        fprintf(stderr, "gtk_fingers: no web view to touch\n");
        return;
    }
    if (!gtk_widget_get_has_window(view)) {
        GtkAllocation box;
        gtk_widget_get_allocation(view, &box);
        x += box.x;
        y += box.y;
    }
    GdkDisplay *display = gdk_window_get_display(window);
    GdkDevice *device = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkEvent *event = gdk_event_new(type);
    event->touch.window = g_object_ref(window);
    event->touch.send_event = FALSE;
    event->touch.time = (guint32)(g_get_monotonic_time() / 1000);
    event->touch.x = x;
    event->touch.y = y;
    event->touch.sequence = GINT_TO_POINTER(id + 1);
    /* The first finger also stands for the pointer, as GDK marks it from X's
     * and Wayland's touch screens. */
    event->touch.emulating_pointer = id == 0;
    int root_x = 0, root_y = 0;
    gdk_window_get_root_coords(window, (int)x, (int)y, &root_x, &root_y);
    event->touch.x_root = root_x + (x - (int)x);
    event->touch.y_root = root_y + (y - (int)y);
    gdk_event_set_device(event, device);
    gdk_event_set_source_device(event, device);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

static gboolean on_line(GIOChannel *channel, GIOCondition condition, gpointer data)
{
    (void)condition;
    (void)data;
    gchar *line = NULL;
    gsize length = 0;
    GIOStatus status;
    while ((status = g_io_channel_read_line(channel, &line, &length, NULL, NULL)) == G_IO_STATUS_NORMAL) {
        char kind[16];
        int id = 0;
        double x = 0, y = 0;
        if (sscanf(line, "%15s %d %lf %lf", kind, &id, &x, &y) != 4 || id < 0) {
            fprintf(stderr, "gtk_fingers: not a touch: %s", line);
        } else if (strcmp(kind, "begin") == 0) {
            touch(GDK_TOUCH_BEGIN, id, x, y);
        } else if (strcmp(kind, "update") == 0) {
            touch(GDK_TOUCH_UPDATE, id, x, y);
        } else if (strcmp(kind, "end") == 0) {
            touch(GDK_TOUCH_END, id, x, y);
        } else {
            fprintf(stderr, "gtk_fingers: not a touch: %s", line);
        }
        g_free(line);
        line = NULL;
    }
    return status != G_IO_STATUS_ERROR;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv);

void gtk_module_init(gint *argc, gchar ***argv)
{
    (void)argc;
    (void)argv;
    if (getenv("CARD_FINGERS_PIPE") == NULL || pipe_channel != NULL) return;
    gchar *path = g_strdup(getenv("CARD_FINGERS_PIPE"));
    /* The browser's own processes (a web view's web process, which may load
     * GTK too) start after this one: they must not read the fingers. */
    g_unsetenv("CARD_FINGERS_PIPE");
    g_unsetenv("GTK_MODULES");
    /* Read and write: the pipe then never reports its writer gone. */
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fprintf(stderr, "gtk_fingers: cannot open %s: %s\n", path, strerror(errno));
    g_free(path);
    if (fd < 0) return;
    pipe_channel = g_io_channel_unix_new(fd);
    g_io_channel_set_close_on_unref(pipe_channel, TRUE);
    g_io_channel_set_flags(pipe_channel, G_IO_FLAG_NONBLOCK, NULL);
    g_io_add_watch(pipe_channel, G_IO_IN, on_line, NULL);
}
