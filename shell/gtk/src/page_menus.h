// A page's menus as GTK menus (page_menus.cpp).
#pragma once

#include "native_window.h"

namespace shell {

// Takes down what page_menus.cpp put on the window (its popup, menu bar, pending rebuild).
void drop_page_menus(GtkNativeWindow&);

}
