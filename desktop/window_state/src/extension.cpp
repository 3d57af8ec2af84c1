#include <window_state/extension.h>

namespace window_state {

shell::Extension extension()
{
    shell::Extension extension;
    extension.name = "window-state";
    return extension;
}

}
