#include <link_opening/extension.h>

namespace link_opening {

shell::Extension extension()
{
    shell::Extension extension;
    extension.name = "shell";
    return extension;
}

}
