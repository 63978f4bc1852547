/* libexif for the web: no translations, localtime_r from the C library. */
#define GETTEXT_PACKAGE "libexif-12"
#define LOCALEDIR "/usr/share/locale"
#define HAVE_LOCALTIME_R 1
